// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the options dialog needs of the board it loads a subject's pictures for.
#pragma once

#include <QImage>
#include <QString>

class SubjectBoard {
public:
    virtual ~SubjectBoard() = default;

    // The size in pixels a face picture is decoded to: a slot's size on this screen.
    virtual int facePixels() const = 0;
    // Gives face holder k a decoded picture; the name is what a screen reader says for it.
    virtual void setFacePicture(int holder, const QImage& picture, const QString& name) = 0;
    // The board window's caption, shown exactly as given.
    virtual void setCaption(const QString& caption) = 0;
    // True once the board window has been closed or told to end the program: nothing waits for the
    // file system on its behalf any longer.
    virtual bool isClosing() const = 0;
};
