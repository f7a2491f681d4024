// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help window's list box: entries of one height, laid out by arithmetic instead of row by row.
#pragma once

#include <QListView>

// A list view whose entries are all one line high, so that the place of an entry is its row times
// that height and nothing is kept per entry. QListView keeps a position for every entry, four
// bytes each, counted in pixels in an int: a help text of a hundred million empty lines would cost
// it half a gigabyte and run past the int's range. The scroll bar counts entries.
class HelpList : public QListView {
public:
    explicit HelpList(QWidget* parent);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    QSize viewportSizeHint() const override;

private:
    int rows() const;
    int topRow() const;
    // The entries the viewport shows whole.
    int rowsPerPage() const;
    int rowAt(int y) const;

    int rowHeight_ = 1;
};
