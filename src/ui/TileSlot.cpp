// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A picture control: paints its picture stretched to its own rectangle and reports left clicks: a
// press and a release on the control, as a button takes them.
#include "TileSlot.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A tile is clicked like a button, and screen readers announce it as one.
QAccessibleInterface* tileAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("TileSlot") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Button);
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
