// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A picture control: paints its picture stretched to its own rectangle and reports left clicks.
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
        emit clicked();
}

void TileSlot::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is no click of its own.
    event->accept();
}
