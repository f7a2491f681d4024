// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A picture control: paints its picture stretched to its own rectangle and reports left clicks: a
// press and a release on the control, as a button takes them.
#include "TileSlot.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A tile is clicked like a button, and screen readers announce it as one: a button that a screen
// reader can press, checked while the tile shows its face.
class TileAccessible : public QAccessibleWidget {
public:
    explicit TileAccessible(TileSlot* tile) : QAccessibleWidget(tile, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = tile()->isFaceUp();
        return state;
    }
    QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            tile()->press();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TileSlot* tile() const { return static_cast<TileSlot*>(widget()); }
};

// The board reports the tiles in play only: not the slots hidden, left empty or lying beyond the
// window's edge.
class BoardAccessible : public QAccessibleWidget {
public:
    explicit BoardAccessible(QWidget* board) : QAccessibleWidget(board) {}

    int childCount() const override { return static_cast<int>(reported().size()); }
    QAccessibleInterface* child(int index) const override { return reported().value(index); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return static_cast<int>(reported().indexOf(const_cast<QAccessibleInterface*>(child)));
    }

private:
    QList<QAccessibleInterface*> reported() const
    {
        QList<QAccessibleInterface*> children;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface* child = QAccessibleWidget::child(i);
            const auto* tile = child != nullptr ? qobject_cast<const TileSlot*>(child->object()) : nullptr;
            if (child != nullptr && (tile == nullptr || tile->isInPlay()))
                children.append(child);
        }
        return children;
    }
};

QAccessibleInterface* tileAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("TileSlot") && object->isWidgetType())
        return new TileAccessible(static_cast<TileSlot*>(object));
    if (object->isWidgetType() && object->objectName() == QLatin1String("board") &&
        !object->findChildren<TileSlot*>(Qt::FindDirectChildrenOnly).isEmpty())
        return new BoardAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

TileSlot::TileSlot(QWidget* parent) : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(tileAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

bool TileSlot::isInPlay() const
{
    const QWidget* top = window();
    return !picture_.isNull() && isVisibleTo(top) && top->rect().contains(QRect(mapTo(top, QPoint()), size()));
}

void TileSlot::setPicture(const QPixmap& picture)
{
    picture_ = picture;
    update();
}

void TileSlot::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), picture_);
}

void TileSlot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
}

void TileSlot::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press that slides off the tile before the release is no click, as on a button.
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        emit clicked();
}

void TileSlot::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click comes here instead of as a press, so its release is no
    // click of its own.
    event->accept();
}
