// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The help window's list box: entries of one height, laid out by arithmetic instead of row by row.
#include "HelpList.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>

// The scroll bar moves one entry per step, so its value is the top row, which topRow reads; there
// is no horizontal scrolling, as horizontalOffset stays 0.
HelpList::HelpList(QWidget* parent) : QListView(parent)
{
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int HelpList::rows() const
{
    // Without a model the list counts as empty, so every method below sees zero rows.
    return model() == nullptr ? 0 : model()->rowCount(rootIndex());
}

int HelpList::topRow() const
{
    return verticalScrollBar()->value();
}

int HelpList::rowsPerPage() const
{
    // Partly shown rows are not counted, and the result is at least 1 so that page moves always go
    // somewhere: a 100 px viewport with 16 px rows gives 6.
    return std::max(1, viewport()->height() / rowHeight_);
}

int HelpList::rowAt(int y) const
{
    if (y < 0)
        return -1;
    // Counted in qint64 so that the top row plus the offset cannot overflow: with top 10, y 40 and
    // 16 px rows this gives row 12; a point past the last row gives -1.
    const qint64 row = qint64{topRow()} + y / rowHeight_;
    return row < rows() ? static_cast<int>(row) : -1;
}

QRect HelpList::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model())
        return {};
    // A row far out of view is placed just beyond the viewport's edge, within an int's range.
    const qint64 y = (qint64{index.row()} - topRow()) * rowHeight_;
    // With top 0, a 16 px row height and a 100 px viewport, row 1000 would sit at 16000 and is
    // placed at 116 instead; rows above the top stop at -32.
    const qint64 placed = std::clamp<qint64>(y, -2 * rowHeight_, viewport()->height() + rowHeight_);
    return {0, static_cast<int>(placed), viewport()->width(), rowHeight_};
}

void HelpList::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int top = topRow();
    const int page = rowsPerPage();
    // The wanted top may fall outside the scroll bar's range; setValue clamps it. With
    // EnsureVisible, top 10, a page of 6 and row 20, it is 15, so that row 20 is the last whole
    // row.
    int wanted = top;
    switch (hint) {
    case EnsureVisible:
        if (row < top)
            wanted = row;
        else if (row >= top + page)
            wanted = row - page + 1;
        break;
    case PositionAtTop:
        wanted = row;
        break;
    case PositionAtBottom:
        wanted = row - page + 1;
        break;
    case PositionAtCenter:
        wanted = row - page / 2;
        break;
    }
    verticalScrollBar()->setValue(wanted);
}

QModelIndex HelpList::indexAt(const QPoint& point) const
{
    const int row = rowAt(point.y());
    // A point left or right of the viewport hits no entry, even on a valid row.
    return row < 0 || point.x() < 0 || point.x() >= viewport()->width() ? QModelIndex()
                                                                         : model()->index(row, modelColumn(), rootIndex());
}

void HelpList::doItemsLayout()
{
    // Every entry is one line of the same font: the first and the last stand for all of them.
    const int count = rows();
    // At least 1, because every position in this class divides or multiplies by this height; the
    // first and last rows' size hints widen it when the delegate asks for more than the font.
    rowHeight_ = std::max({1, fontMetrics().height(), count > 0 ? sizeHintForRow(0) : 0,
                           count > 0 ? sizeHintForRow(count - 1) : 0});
    QAbstractItemView::doItemsLayout();
}

QModelIndex HelpList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rows();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current entry, up and down land on row 0. The sum is kept in qint64 so that a page
    // move cannot overflow before it is clamped to the rows that exist.
    qint64 row = current.isValid() ? current.row() : 0;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row -= current.isValid() ? 1 : 0;
        break;
    case MoveDown:
    case MoveNext:
        row += current.isValid() ? 1 : 0;
        break;
    case MovePageUp:
        row -= rowsPerPage();
        break;
    case MovePageDown:
        row += rowsPerPage();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return model()->index(static_cast<int>(std::clamp<qint64>(row, 0, count - 1)), modelColumn(), rootIndex());
}

// The scroll bar counts entries; the pixel offset matters only to selecting by dragging over several
// entries, which a list of single selection does not do.
int HelpList::horizontalOffset() const
{
    return 0;
}

int HelpList::verticalOffset() const
{
    return 0;
}

void HelpList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    // A rectangle starting below the last row still applies the command to an empty selection, so
    // flags that clear take effect; a bottom edge past the last row reaches to the last row.
    const int first = rowAt(std::max(0, rect.top()));
    if (first < 0) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    int last = rowAt(std::max(0, rect.bottom()));
    if (last < 0)
        last = rows() - 1;
    selectionModel()->select(QItemSelection(model()->index(first, modelColumn(), rootIndex()),
                                            model()->index(last, modelColumn(), rootIndex())),
                             command);
}

QRegion HelpList::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const int top = topRow();
    const int bottom = top + rowsPerPage();
    for (const QItemSelectionRange& range : selection) {
        const int first = std::max(range.top(), top);
        // The bottom bound is one row past the whole rows, so a partly shown row below them is
        // included.
        const int last = std::min(range.bottom(), bottom);
        if (first <= last)
            region += QRect(0, (first - top) * rowHeight_, viewport()->width(), (last - first + 1) * rowHeight_);
    }
    return region;
}

void HelpList::updateGeometries()
{
    const int page = rowsPerPage();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(page);
    // The top row stops where the last page is full: 100 rows with a page of 6 allow 0 to 94.
    verticalScrollBar()->setRange(0, std::max(0, rows() - page));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

void HelpList::scrollContentsBy(int, int)
{
    // Every row's place is worked out from the top row when painting, so the whole viewport is
    // redrawn instead of its pixels being moved.
    viewport()->update();
}

void HelpList::paintEvent(QPaintEvent*)
{
    if (model() == nullptr)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Only the current row gets the focus frame, and only while the view or its viewport has the
    // focus.
    const QStyle::State state = option.state & ~QStyle::State_HasFocus;
    const QModelIndex current = currentIndex();
    const bool focus = hasFocus() || viewport()->hasFocus();
    const int top = topRow();
    // One row more than the page paints the partly shown row at the bottom.
    const int end = static_cast<int>(std::min<qint64>(rows(), qint64{top} + rowsPerPage() + 1));
    for (int row = top; row < end; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        option.rect = visualRect(index);
        option.state = state;
        if (selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

QSize HelpList::viewportSizeHint() const
{
    return QAbstractItemView::viewportSizeHint();
}
