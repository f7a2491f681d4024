// A picture control: paints its picture stretched to its own rectangle and reports left clicks.
#include "TileSlot.h"

#include <QMouseEvent>
#include <QPainter>

TileSlot::TileSlot(QWidget* parent) : QWidget(parent) {}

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
