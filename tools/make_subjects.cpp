// SPDX-FileCopyrightText: 2026 The Duplora developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the subjects that ship with the game: flags (GIF), shapes (JPEG) and numbers (BMP).
// Usage: make_subjects DATA_DIR   (run with QT_QPA_PLATFORM=offscreen where there is no display)
#include "GifWriter.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Every picture is Size by Size pixels, and the fixed coordinates in the drawings below are laid
// out for 96: the Swiss cross, for example, spans 18 to 78 so that it is centred on 48.
constexpr int Size = 96;

// The name has no ending; save() adds the ending of the folder's format. draw paints over the
// white canvas that render() prepares.
struct Picture {
    QString name;
    std::function<void(QPainter&)> draw;
};

// RGB32 has no alpha channel, so every pixel reaches writeGif fully opaque and no GIF picture gets
// a transparent index.
QImage render(const Picture& picture)
{
    QImage image(Size, Size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    picture.draw(painter);
    return image;
}

// Bands of equal share. Each edge is computed from the band's index, so neighbouring bands meet
// without a gap and the last one ends exactly at Size; with three colours the edges are 0, 32, 64
// and 96. Vertical puts the bands side by side, Horizontal stacks them.
std::function<void(QPainter&)> stripes(Qt::Orientation orientation, std::vector<QColor> colours)
{
    return [orientation, colours](QPainter& p) {
        const int count = static_cast<int>(colours.size());
        for (int i = 0; i < count; ++i) {
            const int from = Size * i / count;
            const int to = Size * (i + 1) / count;
            if (orientation == Qt::Vertical)
                p.fillRect(from, 0, to - from, Size, colours[static_cast<std::size_t>(i)]);
            else
                p.fillRect(0, from, Size, to - from, colours[static_cast<std::size_t>(i)]);
        }
    };
}

// The upright bar covers x 26 to 42 and the crossbar y 40 to 56, so the cross sits toward the left
// edge rather than in the middle.
std::function<void(QPainter&)> nordicCross(QColor field, QColor cross)
{
    return [field, cross](QPainter& p) {
        p.fillRect(0, 0, Size, Size, field);
        p.fillRect(26, 0, 16, Size, cross);
        p.fillRect(0, 40, Size, 16, cross);
    };
}

// The two-digit prefix makes the flag files sort by name in the order they are listed here.
std::vector<Picture> flags()
{
    const QColor red(206, 17, 38), white(Qt::white), green(0, 146, 70), blue(0, 85, 164), black(Qt::black),
        yellow(253, 218, 36), gold(255, 206, 0), navy(0, 56, 147);
    using O = Qt::Orientation;
    return {
        {"01-italia", stripes(O::Vertical, {green, white, red})},
        {"02-francia", stripes(O::Vertical, {blue, white, red})},
        {"03-belgio", stripes(O::Vertical, {black, yellow, red})},
        {"04-germania", stripes(O::Horizontal, {black, red, gold})},
        {"05-austria", stripes(O::Horizontal, {red, white, red})},
        {"06-paesi-bassi", stripes(O::Horizontal, {red, white, navy})},
        {"07-ungheria", stripes(O::Horizontal, {red, white, green})},
        {"08-russia", stripes(O::Horizontal, {white, blue, red})},
        {"09-polonia", stripes(O::Horizontal, {white, red})},
        {"10-ucraina", stripes(O::Horizontal, {blue, yellow})},
        {"11-estonia", stripes(O::Horizontal, {QColor(0, 114, 206), black, white})},
        {"12-lituania", stripes(O::Horizontal, {yellow, green, red})},
        {"13-nigeria", stripes(O::Vertical, {green, white, green})},
        {"14-giappone",
         [=](QPainter& p) {
             // Only the red disc is drawn; the white field is the canvas that render() filled.
             p.setRenderHint(QPainter::Antialiasing);
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(188, 0, 45));
             p.drawEllipse(QPointF(Size / 2.0, Size / 2.0), 26, 26);
         }},
        {"15-svezia", nordicCross(QColor(0, 106, 167), yellow)},
        {"16-danimarca", nordicCross(red, white)},
        {"17-finlandia", nordicCross(white, navy)},
        {"18-svizzera",
         [=](QPainter& p) {
             // Two white bars, 16 by 60, crossing on 40 to 56 in each direction.
             p.fillRect(0, 0, Size, Size, red);
             p.fillRect(40, 18, 16, 60, white);
             p.fillRect(18, 40, 60, 16, white);
         }},
    };
}

// The angle starts at minus a quarter turn, which is the top of the picture because y grows
// downward. The first corner therefore points straight up, and turn rotates them all. With 4
// corners and radius 42 the corners are (48,6), (90,48), (48,90) and (6,48): the diamond used for
// "rombo".
QPolygonF regularPolygon(int corners, double radius, double turn = 0)
{
    QPolygonF polygon;
    for (int i = 0; i < corners; ++i) {
        const double angle = turn + 2 * M_PI * i / corners - M_PI / 2;
        polygon << QPointF(Size / 2.0 + radius * std::cos(angle), Size / 2.0 + radius * std::sin(angle));
    }
    return polygon;
}

// There are 2 × points corners, alternating between the outer and inner radius every π/points
// radians, with the first tip at the top. Five points gives a corner every 36 degrees.
QPolygonF star(int points, double outer, double inner)
{
    QPolygonF polygon;
    for (int i = 0; i < 2 * points; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = M_PI * i / points - M_PI / 2;
        polygon << QPointF(Size / 2.0 + radius * std::cos(angle), Size / 2.0 + radius * std::sin(angle));
    }
    return polygon;
}

// Sets the black 2-pixel outline, the fill colour and antialiasing, so each shape lambda only has
// to issue its draw call.
std::function<void(QPainter&)> filled(QColor colour, std::function<void(QPainter&)> shape)
{
    return [colour, shape](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(colour);
        shape(p);
    };
}

// Unlike the flags, these names carry no numeric prefix.
std::vector<Picture> shapes()
{
    const QPointF centre(Size / 2.0, Size / 2.0);
    return {
        {"cerchio", filled(QColor(220, 30, 30), [=](QPainter& p) { p.drawEllipse(centre, 38, 38); })},
        {"quadrato", filled(QColor(30, 90, 220), [](QPainter& p) { p.drawRect(14, 14, 68, 68); })},
        {"triangolo", filled(QColor(30, 170, 60), [](QPainter& p) { p.drawPolygon(regularPolygon(3, 44)); })},
        {"stella", filled(QColor(250, 200, 0), [](QPainter& p) { p.drawPolygon(star(5, 44, 18)); })},
        {"rombo", filled(QColor(160, 40, 200), [](QPainter& p) { p.drawPolygon(regularPolygon(4, 42)); })},
        {"esagono", filled(QColor(255, 130, 0), [](QPainter& p) { p.drawPolygon(regularPolygon(6, 40)); })},
        {"pentagono", filled(QColor(0, 170, 170), [](QPainter& p) { p.drawPolygon(regularPolygon(5, 42)); })},
        {"ottagono", filled(QColor(120, 70, 20), [](QPainter& p) { p.drawPolygon(regularPolygon(8, 40, M_PI / 8)); })},
        {"croce", filled(QColor(240, 60, 150), [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(36, 10), QPointF(60, 10), QPointF(60, 36), QPointF(86, 36),
                                      QPointF(86, 60), QPointF(60, 60), QPointF(60, 86), QPointF(36, 86),
                                      QPointF(36, 60), QPointF(10, 60), QPointF(10, 36), QPointF(36, 36)}));
         })},
        {"anello", [=](QPainter& p) {
             // Drawn with a thick pen and no fill: with radius 30 and a 14-pixel pen, the ring
             // runs from radius 23 to radius 37.
             p.setRenderHint(QPainter::Antialiasing);
             p.setPen(QPen(QColor(0, 60, 140), 14));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(centre, 30, 30);
         }},
        {"luna", filled(QColor(240, 220, 60), [](QPainter& p) {
             // Subtracting the second, offset circle from the first leaves a crescent, and only
             // that outline is drawn.
             QPainterPath moon;
             moon.addEllipse(QPointF(48, 48), 38, 38);
             QPainterPath bite;
             bite.addEllipse(QPointF(66, 40), 32, 32);
             p.drawPath(moon.subtracted(bite));
         })},
        {"cuore", filled(QColor(200, 0, 40), [](QPainter& p) {
             // Two mirrored cubic curves run from the bottom point at (48,84) up to the cleft at
             // (48,32) and back down.
             QPainterPath heart(QPointF(48, 84));
             heart.cubicTo(QPointF(4, 54), QPointF(14, 10), QPointF(48, 32));
             heart.cubicTo(QPointF(82, 10), QPointF(92, 54), QPointF(48, 84));
             p.drawPath(heart);
         })},
        {"freccia", filled(QColor(90, 90, 90), [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(8, 38), QPointF(52, 38), QPointF(52, 16), QPointF(88, 48),
                                      QPointF(52, 80), QPointF(52, 58), QPointF(8, 58)}));
         })},
        {"ellisse", filled(QColor(120, 200, 255), [=](QPainter& p) { p.drawEllipse(centre, 44, 22); })},
        {"mezzaluna", filled(QColor(255, 90, 60), [](QPainter& p) { p.drawChord(QRectF(10, 20, 76, 76), 0, 180 * 16); })},
        {"trapezio", filled(QColor(140, 200, 40), [](QPainter& p) {
             p.drawPolygon(QPolygonF({QPointF(28, 22), QPointF(68, 22), QPointF(90, 74), QPointF(6, 74)}));
         })},
        {"goccia", filled(QColor(30, 120, 255), [](QPainter& p) {
             // Three curves start from the tip at (48,6), round the bottom and return to the tip.
             QPainterPath drop(QPointF(48, 6));
             drop.cubicTo(QPointF(62, 36), QPointF(80, 50), QPointF(72, 70));
             drop.cubicTo(QPointF(62, 94), QPointF(34, 94), QPointF(24, 70));
             drop.cubicTo(QPointF(16, 50), QPointF(34, 36), QPointF(48, 6));
             p.drawPath(drop);
         })},
        {"stella-sei", filled(QColor(100, 0, 160), [](QPainter& p) { p.drawPolygon(star(6, 44, 24)); })},
    };
}

std::vector<Picture> numbers()
{
    std::vector<Picture> pictures;
    for (int n = 1; n <= 18; ++n) {
        // Hue steps of 137 degrees spread neighbouring numbers apart: 1 gives 137, 2 gives 274 and
        // 3 gives 51 (411 − 360). Saturation 120 keeps the backgrounds light under the black
        // digits.
        const QColor background = QColor::fromHsv((n * 137) % 360, 120, 255);
        pictures.push_back({QStringLiteral("numero-%1").arg(n, 2, 10, QLatin1Char('0')), [n, background](QPainter& p) {
                                p.fillRect(0, 0, Size, Size, background);
                                QFont font(QStringLiteral("DejaVu Sans"));
                                font.setBold(true);
                                // Two-digit numbers get a smaller size so that they fit within the
                                // 96-pixel width.
                                font.setPixelSize(n < 10 ? 70 : 54);
                                p.setFont(font);
                                p.setPen(Qt::black);
                                p.drawText(QRect(0, 0, Size, Size), Qt::AlignCenter, QString::number(n));
                            }});
    }
    return pictures;
}

// Creates the folder together with any missing parents. Stops at the first picture that cannot be
// written and prints its path, so later pictures in the list are not written.
bool save(const QString& folder, const std::vector<Picture>& pictures, const QString& ending)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const Picture& picture : pictures) {
        const QImage image = render(picture);
        const QString path = folder + QLatin1Char('/') + picture.name + ending;
        // GIF goes through writeGif. Other formats use QImage::save with no explicit format, so
        // the format is chosen from the file's suffix. JPEG gets quality 90, and BMP gets -1, Qt's
        // default.
        const bool saved = ending == QLatin1String(".gif") ? writeGif(image, path)
                                                           : image.save(path, nullptr, ending == QLatin1String(".jpg") ? 90 : -1);
        if (!saved) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    // The application object comes first: painting text with QFont needs a GUI application to
    // exist.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_subjects DATA_DIR\n");
        // Exit status 2 for wrong usage, 1 when a folder or picture cannot be written, 0 on
        // success.
        return 2;
    }
    const QString data = QString::fromLocal8Bit(argv[1]);
    // The && chain short-circuits, so after a failure the remaining folders are not written at
    // all.
    const bool ok = save(data + QStringLiteral("/Bandiere"), flags(), QStringLiteral(".gif")) &&
                    save(data + QStringLiteral("/Forme"), shapes(), QStringLiteral(".jpg")) &&
                    save(data + QStringLiteral("/Numeri"), numbers(), QStringLiteral(".bmp"));
    return ok ? 0 : 1;
}
