// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A picture control: paints its picture stretched to its own rectangle and reports left clicks: a
// press and a release on the control, as a button takes them.
#pragma once

#include <QPixmap>
#include <QWidget>

class TileSlot : public QWidget {
    Q_OBJECT

public:
    explicit TileSlot(QWidget* parent = nullptr);

    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }
    // Whether the tile shows its face, as a screen reader reports it.
    void setFaceUp(bool faceUp) { faceUp_ = faceUp; }
    bool isFaceUp() const { return faceUp_; }
    // Whether the tile is in play: it has a picture and the player can see it whole in its window.
    bool isInPlay() const;
    // What a click does, for a screen reader's press action.
    void press() { emit clicked(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
    bool pressed_ = false;  // the left button went down on this control and has not come up
    bool faceUp_ = false;
};
