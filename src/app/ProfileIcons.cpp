// The profile pictures of the profile menu. Each is drawn from one table row: a shape that says what kind
// of target the profile is (a video container, a sound format, a player, a phone, a console, a television,
// a video site ...), a colour and a short label. Generic shapes and plain text only: no maker's logo.
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "widgets/AppImages.h"

// The caches are never destroyed: pictures must not be freed after the application object is gone.
namespace {

// The shape picks the drawing routine. DrawIcon sends the film shapes, Sound and Disc to functions
// of their own and the rest to DrawDevice. A new value without a case in either switch compiles
// but gives a fully transparent picture.
enum class TShape {
  Film,      // a video container: a film tile
  HdFilm,    // a high-definition container: a film tile with an "HD" badge
  UhdFilm,   // an ultra-high-definition container: a film tile with a "4K" badge
  Sound,     // a sound format: a tile with a note
  Disc,      // a DVD file: a disc
  Wheel,     // a music player with a click wheel
  Touch,     // a player or phone that is all screen
  Keypad,    // a phone with keys
  Pocket,    // a pocket computer: screen and a row of buttons
  Handheld,  // a wide game handheld
  DualScreen,
  Console,
  TvBox,
  Tablet,    // a tablet: a large screen in a thin frame
  FlatTv,    // a flat television on its stand
  WebPlayer, // a video page: a browser window with a play button
};

// One picture. Name is the key ProfileIcon looks up, Label is read as Latin-1 and may be empty,
// and Colour is 0xAARRGGBB. Handheld, DualScreen and WebPlayer do not draw the label, so text in
// such a row would not show.
struct TIconRow {
  const char* Name;
  TShape Shape;
  const char* Label;
  QRgb Colour;
};

// clang-format off
constexpr TIconRow IconRows[] = {
  {"ICON3GP",         TShape::Film,       "3GP",   0xff2a9d8f},
  {"ICON3GP2",        TShape::Film,       "3G2",   0xff21867a},
  {"ICON4KHEVC",      TShape::UhdFilm,    "HEVC",  0xff7b2cbf},
  {"ICON4KMP4",       TShape::UhdFilm,    "MP4",   0xff0f8b8d},
  {"ICONAAC",         TShape::Sound,      "AAC",   0xffe76f51},
  {"ICONAC3",         TShape::Sound,      "AC3",   0xff8d5a97},
  {"ICONAIFF",        TShape::Sound,      "AIFF",  0xff6d6875},
  {"ICONAPE",         TShape::Sound,      "APE",   0xff7f5539},
  {"ICONAPPLETV",     TShape::TvBox,      "TV",    0xff3d405b},
  {"ICONARCHOS",      TShape::Touch,      "ARC",   0xff5e6472},
  {"ICONASF",         TShape::Film,       "ASF",   0xff1d6fb8},
  {"ICONAV",          TShape::Film,       "AV",    0xff4a6fa5},
  {"ICONAV1",         TShape::HdFilm,     "AV1",   0xffd1495b},
  {"ICONAVI",         TShape::Film,       "AVI",   0xff2b59c3},
  {"ICONBLACKBERRY",  TShape::Keypad,     "BB",    0xff22223b},
  {"ICONDELL",        TShape::Pocket,     "DELL",  0xff0077b6},
  {"ICONDV",          TShape::Film,       "DV",    0xff6c757d},
  {"ICONF4V",         TShape::Film,       "F4V",   0xffc1121f},
  {"ICONFLAC",        TShape::Sound,      "FLAC",  0xff457b9d},
  {"ICONFLV",         TShape::Film,       "FLV",   0xffd62828},
  {"ICONGPHONE",      TShape::Touch,      "G1",    0xff386641},
  {"ICONHDASF",       TShape::HdFilm,     "ASF",   0xff1d6fb8},
  {"ICONHDAVI",       TShape::HdFilm,     "AVI",   0xff2b59c3},
  {"ICONHDMOV",       TShape::HdFilm,     "MOV",   0xff5a189a},
  {"ICONHDMP4",       TShape::HdFilm,     "MP4",   0xff0f8b8d},
  {"ICONHDMPG",       TShape::HdFilm,     "MPG",   0xff3a0ca3},
  {"ICONHDTS",        TShape::HdFilm,     "TS",    0xff495057},
  {"ICONHDVOB",       TShape::HdFilm,     "VOB",   0xff9d0208},
  {"ICONHDWMV",       TShape::HdFilm,     "WMV",   0xff0466c8},
  {"ICONHEVC",        TShape::HdFilm,     "HEVC",  0xff7b2cbf},
  {"ICONHP",          TShape::Pocket,     "HP",    0xff023e8a},
  {"ICONIPAD",        TShape::Tablet,     "",      0xff495057},
  {"ICONIPHONE",      TShape::Touch,      "",      0xff343a40},
  {"ICONIPODCLASSIC", TShape::Wheel,      "",      0xff8e9aaf},
  {"ICONIPODNANO",    TShape::Wheel,      "nano",  0xff9d4edd},
  {"ICONIPODNANOD",   TShape::Wheel,      "nano",  0xffe85d04},
  {"ICONIPODTOUCH",   TShape::Touch,      "",      0xffadb5bd},
  {"ICONIPODTOUCHB",  TShape::Touch,      "",      0xff212529},
  {"ICONIPODVIDEO",   TShape::Wheel,      "",      0xff343a40},
  {"ICONIRIVER",      TShape::Touch,      "iR",    0xff6a4c93},
  {"ICONM4A",         TShape::Sound,      "M4A",   0xff2a9d8f},
  {"ICONM4V",         TShape::Film,       "M4V",   0xff5f0f40},
  {"ICONMKA",         TShape::Sound,      "MKA",   0xff606c38},
  {"ICONMKV",         TShape::Film,       "MKV",   0xff3c6e71},
  {"ICONMOBILEPHONE", TShape::Keypad,     "",      0xff4361ee},
  {"ICONMOV",         TShape::Film,       "MOV",   0xff5a189a},
  {"ICONMP3",         TShape::Sound,      "MP3",   0xffd00000},
  {"ICONMP4",         TShape::Film,       "MP4",   0xff0f8b8d},
  {"ICONMPEG1",       TShape::Film,       "MPG1",  0xff3a0ca3},
  {"ICONMPEG2",       TShape::Film,       "MPG2",  0xff560bad},
  {"ICONNDS",         TShape::DualScreen, "",      0xff6c757d},
  {"ICONOGG",         TShape::Sound,      "OGG",   0xff588157},
  {"ICONOPUS",        TShape::Sound,      "OPUS",  0xff3a86ff},
  {"ICONPALM",        TShape::Pocket,     "PALM",  0xff40916c},
  {"ICONPOCKETPC",    TShape::Pocket,     "PPC",   0xff1b4965},
  {"ICONPS3",         TShape::Console,    "PS3",   0xff14213d},
  {"ICONPSP",         TShape::Handheld,   "",      0xff212529},
  {"ICONSMARTPHONE",  TShape::Touch,      "",      0xff2b9348},
  {"ICONSMARTTV",     TShape::FlatTv,     "TV",    0xff1b263b},
  {"ICONSWF",         TShape::Film,       "SWF",   0xffbc3908},
  {"ICONTABLET",      TShape::Tablet,     "",      0xff2b9348},
  {"ICONVERTICAL",    TShape::Touch,      "9:16",  0xffff006e},
  {"ICONVIDEOSITE",   TShape::WebPlayer,  "",      0xff2176ae},
  {"ICONVOB",         TShape::Disc,       "VOB",   0xff9d0208},
  {"ICONWALKMAN",     TShape::Touch,      "W",     0xffef476f},
  {"ICONWAV",         TShape::Sound,      "WAV",   0xff1982c4},
  {"ICONWEBM",        TShape::HdFilm,     "WEBM",  0xff2e7d32},
  {"ICONWMA",         TShape::Sound,      "WMA",   0xff0466c8},
  {"ICONWMV",         TShape::Film,       "WMV",   0xff0466c8},
  {"ICONXBOX",        TShape::Console,    "XBOX",  0xff2d6a4f},
  {"ICONZEN",         TShape::Touch,      "ZEN",   0xff7209b7},
  {"ICONZUNE",        TShape::Touch,      "ZUNE",  0xff8a5a44},
};
// clang-format on

constexpr int S = AppImages::ProfileIconSize;

// The size is in pixels, not points, so the text keeps its proportion to the picture whatever the
// screen's resolution. The families are tried in order until one is installed.
QFont LabelFont(int pixelSize, bool bold = true) {
  QFont f;
  f.setFamilies({"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"});
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

// The label, shrunk until it fits the width.
void DrawLabel(QPainter& p, const QRectF& r, const QString& text, const QColor& colour, int pixelSize) {
  if (text.isEmpty()) return;
  // Shrinks one pixel at a time and stops at 6, even if the text is still too wide. Only the width
  // is measured, so the caller must pass a size that suits the height of the rectangle.
  int size = pixelSize;
  QFont f = LabelFont(size);
  while (size > 6 && QFontMetricsF(f).horizontalAdvance(text) > r.width()) f.setPixelSize(--size);
  // Font and pen stay set in the painter afterwards, so code that draws shapes after a label has
  // to set its pen again.
  p.setFont(f);
  p.setPen(colour);
  p.drawText(r, Qt::AlignCenter, text);
}

// A vertical gradient, lighter at the top and darker at the bottom. Its end points are picture
// coordinates, so the brush suits only the rectangle it was made for; each part needs its own.
QLinearGradient Shade(const QRectF& r, const QColor& base) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, base.lighter(135));
  g.setColorAt(1, base.darker(115));
  return g;
}

// badge: "HD", "4K" or nothing.
void DrawFilm(QPainter& p, const TIconRow& row, const char* badge) {
  const QColor c = QColor::fromRgba(row.Colour);
  // Leaves 2 pixels free at the sides and 4 above and below, which gives the tile its wide format
  // and lets the badge stand out over the top edge.
  const QRectF tile(2, 4, S - 4, S - 8);
  p.setPen(QPen(c.darker(160), 1));
  p.setBrush(Shade(tile, c));
  p.drawRoundedRect(tile, 4, 4);
  // Perforations along the top and the bottom edge.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 200));
  // Holes 2.5 wide at a pitch of 5, so holes and gaps are equal. The upper row starts 2 pixels
  // below the tile's top edge (6 against 4) and the lower row ends 2 above its bottom edge (S - 6
  // against S - 4).
  for (int x = 5; x < S - 5; x += 5) {
    p.drawRect(QRectF(x, 6, 2.5, 2.5));
    p.drawRect(QRectF(x, S - 8.5, 2.5, 2.5));
  }
  // The label's area runs from y = 10 to S - 10, which keeps it 1.5 pixels clear of both rows of
  // holes.
  DrawLabel(p, QRectF(3, 10, S - 6, S - 20), QString::fromLatin1(row.Label), Qt::white, 11);
  // Drawn last because it overlaps the tile's top right corner and the holes there. A null badge
  // means a plain film tile.
  if (badge) {
    const QRectF area(S - 17, 0, 17, 10);
    p.setPen(QPen(QColor(120, 80, 0), 1));
    p.setBrush(QColor(255, 196, 0));
    p.drawRoundedRect(area, 2, 2);
    DrawLabel(p, area, QString::fromLatin1(badge), QColor(60, 40, 0), 8);
  }
}

void DrawSound(QPainter& p, const TIconRow& row) {
  const QColor c = QColor::fromRgba(row.Colour);
  const QRectF tile(2, 2, S - 4, S - 4);
  p.setPen(QPen(c.darker(160), 1));
  p.setBrush(Shade(tile, c));
  p.drawRoundedRect(tile, 6, 6);
  // A quaver: head, stem and flag.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 230));
  // The head spans x 9 to 16 and the stem 14.5 to 16.1, so they overlap and read as one note.
  // Moving one means moving the other and the flag.
  p.drawEllipse(QRectF(9, 13, 7, 5.5));
  p.drawRect(QRectF(14.5, 4, 1.6, 11.5));
  QPainterPath flag;
  // Starts at the top of the stem, curves out to (20, 13) and back to (16, 8). Filling closes the
  // open side along the stem.
  flag.moveTo(16, 4);
  flag.cubicTo(21, 6, 23, 9, 20, 13);
  flag.cubicTo(21, 9, 19, 8, 16, 8);
  p.drawPath(flag);
  // The strip begins at y = 20, just below the note's head, which ends at 18.5.
  DrawLabel(p, QRectF(3, 20, S - 6, 13), QString::fromLatin1(row.Label), Qt::white, 10);
}

void DrawDisc(QPainter& p, const TIconRow& row) {
  const QColor c = QColor::fromRgba(row.Colour);
  // The centre of the gradient lies 4 pixels up and left of the disc's centre, so the light seems
  // to come from there. The disc is grey for any row; the row's colour appears only in the band.
  QRadialGradient g(QPointF(S / 2.0 - 4, S / 2.0 - 4), S / 2.0);
  g.setColorAt(0, QColor(245, 245, 250));
  g.setColorAt(0.7, QColor(200, 205, 220));
  g.setColorAt(1, QColor(160, 170, 190));
  p.setPen(QPen(QColor(110, 115, 130), 1));
  p.setBrush(g);
  p.drawEllipse(QRectF(2, 2, S - 4, S - 4));
  // The pen of the disc is still set, so the hub gets the same grey outline.
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(S / 2.0 - 3, S / 2.0 - 3, 6, 6));
  // Covers the lower part of the disc and ends at S - 2, level with the disc's lower edge.
  const QRectF band(3, S - 13, S - 6, 11);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(band, 3, 3);
  DrawLabel(p, band, QString::fromLatin1(row.Label), Qt::white, 9);
}

// A device body in the middle of the picture; returns the body rectangle.
QRectF DrawBody(QPainter& p, const QColor& c, qreal width, qreal height, qreal radius) {
  // Centred by halving what is left over, so width and height must not exceed S. Callers place
  // screen and keys relative to the returned rectangle. The outline is centred on its edge and
  // reaches half a pixel outside.
  const QRectF body((S - width) / 2, (S - height) / 2, width, height);
  p.setPen(QPen(c.darker(170), 1));
  p.setBrush(Shade(body, c));
  p.drawRoundedRect(body, radius, radius);
  return body;
}

// The screen looks the same on each device, light at the top left and dark at the bottom right.
// Its dark pen and its gradient stay set, so the caller must choose new ones before drawing the
// next part.
void DrawScreen(QPainter& p, const QRectF& r) {
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, QColor(170, 215, 255));
  g.setColorAt(1, QColor(40, 90, 170));
  p.setPen(QPen(QColor(20, 30, 50), 0.8));
  p.setBrush(g);
  p.drawRect(r);
}

// Draws the shapes that picture a device or a window. Later parts paint over earlier ones, so a
// body comes before its screen and a screen before its label.
void DrawDevice(QPainter& p, const TIconRow& row) {
  const QColor c = QColor::fromRgba(row.Colour);
  const QString label = QString::fromLatin1(row.Label);
  switch (row.Shape) {
    case TShape::Wheel: {
      const QRectF body = DrawBody(p, c, 20, 32, 4);
      const QRectF screen(body.left() + 3, body.top() + 3, body.width() - 6, 11);
      DrawScreen(p, screen);
      DrawLabel(p, screen, label, Qt::white, 7);
      p.setPen(QPen(c.darker(200), 0.8));
      p.setBrush(c.lighter(170));
      // The wheel (16 + 6.5) and the button in it (20 + 2.5) are both centred 22.5 below the
      // body's top; shift them together.
      p.drawEllipse(QRectF(body.center().x() - 6.5, body.top() + 16, 13, 13));
      p.setBrush(c);
      p.drawEllipse(QRectF(body.center().x() - 2.5, body.top() + 20, 5, 5));
      break;
    }
    case TShape::Touch: {
      const QRectF body = DrawBody(p, c, 20, 34, 4);
      // On the 34 pixel body the screen runs from 4 to 28 and the round button from 29 to 32, so a
      // taller screen would run into the button.
      const QRectF screen(body.left() + 2.5, body.top() + 4, body.width() - 5, body.height() - 10);
      DrawScreen(p, screen);
      DrawLabel(p, screen, label, Qt::white, 8);
      p.setPen(Qt::NoPen);
      p.setBrush(c.lighter(180));
      p.drawEllipse(QRectF(body.center().x() - 1.5, body.bottom() - 5, 3, 3));
      break;
    }
    case TShape::Keypad: {
      const QRectF body = DrawBody(p, c, 20, 34, 4);
      const QRectF screen(body.left() + 3, body.top() + 3, body.width() - 6, 12);
      DrawScreen(p, screen);
      DrawLabel(p, screen, label, Qt::white, 7);
      p.setPen(Qt::NoPen);
      p.setBrush(c.lighter(190));
      // Four rows of three keys. The last column ends at 3.5 + 2 * 4.7 + 3.4 = 16.3 of 20 pixels
      // and the last row at 17.5 + 3 * 3.8 + 2.6 = 31.5 of 34, so another row or column needs a
      // smaller pitch.
      for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k)
          p.drawRoundedRect(QRectF(body.left() + 3.5 + k * 4.7, body.top() + 17.5 + r * 3.8, 3.4, 2.6), 0.8, 0.8);
      break;
    }
    case TShape::Pocket: {
      const QRectF body = DrawBody(p, c, 24, 34, 3);
      const QRectF screen(body.left() + 3, body.top() + 3, body.width() - 6, 19);
      DrawScreen(p, screen);
      p.setPen(Qt::NoPen);
      p.setBrush(c.lighter(180));
      for (int k = 0; k < 4; ++k) p.drawEllipse(QRectF(body.left() + 3 + k * 4.8, body.bottom() - 6, 3.4, 3.4));
      // The label has the 6 pixels between the screen, which ends at 22, and the buttons, which
      // start at 28. It starts at DrawLabel's smallest size, so a long text is not shrunk.
      DrawLabel(p, QRectF(body.left() + 1, body.top() + 22, body.width() - 2, 6), label, Qt::white, 6);
      break;
    }
    case TShape::Handheld: {
      const QRectF body = DrawBody(p, c, 34, 16, 7);
      // The screen takes x 9 to 25 of the 34 pixel body, leaving 9 on each side for the round
      // controls, which sit 2.5 from the left and right ends.
      const QRectF screen(body.left() + 9, body.top() + 2.5, 16, 11);
      DrawScreen(p, screen);
      p.setPen(Qt::NoPen);
      p.setBrush(c.lighter(200));
      p.drawEllipse(QRectF(body.left() + 2.5, body.center().y() - 2, 4, 4));
      p.drawEllipse(QRectF(body.right() - 6.5, body.center().y() - 2, 4, 4));
      break;
    }
    case TShape::DualScreen: {
      // A clamshell: two halves, each with its screen.
      for (const QRectF& half : {QRectF(5, 2, 26, 15.5), QRectF(5, 18.5, 26, 15.5)}) {
        // Set anew for each half, because DrawScreen leaves its own pen and brush behind. The
        // halves have fixed coordinates with a 1 pixel gap between them (17.5 to 18.5); they do
        // not follow S.
        p.setPen(QPen(c.darker(170), 1));
        p.setBrush(Shade(half, c));
        p.drawRoundedRect(half, 3, 3);
        DrawScreen(p, half.adjusted(5, 2.5, -5, -2.5));
      }
      break;
    }
    case TShape::Console: {
      // Not made with DrawBody, because the width follows S and the body sits at a fixed height.
      const QRectF body(3, 9, S - 6, 18);
      p.setPen(QPen(c.darker(170), 1));
      p.setBrush(Shade(body, c));
      p.drawRoundedRect(body, 3, 3);
      p.setPen(QPen(c.lighter(180), 1));
      p.drawLine(QPointF(body.left() + 3, body.bottom() - 3), QPointF(body.right() - 3, body.bottom() - 3));
      DrawLabel(p, body.adjusted(2, 1, -2, -4), label, Qt::white, 10);
      break;
    }
    case TShape::TvBox: {
      // The television is dark for any row; only the box below it takes the row's colour,
      // lightened to stand out from the set.
      const QRectF screen(3, 3, S - 6, 20);
      p.setPen(QPen(QColor(30, 30, 40), 1.5));
      p.setBrush(QColor(20, 20, 30));
      p.drawRoundedRect(screen, 2, 2);
      DrawScreen(p, screen.adjusted(2, 2, -2, -2));
      const QRectF box(8, 26, S - 16, 7);
      p.setPen(QPen(c.darker(170), 1));
      p.setBrush(Shade(box, c.lighter(130)));
      p.drawRoundedRect(box, 2, 2);
      DrawLabel(p, screen.adjusted(2, 2, -2, -2), label, Qt::white, 9);
      break;
    }
    case TShape::Tablet: {
      const QRectF body = DrawBody(p, c, 28, 34, 3);
      const QRectF screen = body.adjusted(2.5, 2.5, -2.5, -2.5);
      DrawScreen(p, screen);
      DrawLabel(p, screen, label, Qt::white, 9);
      p.setPen(Qt::NoPen);
      p.setBrush(c.lighter(180));
      // The dot is 1.6 pixels wide and starts 0.8 below the edge, so it ends at 2.4 and just fits
      // the 2.5 pixel frame above the screen.
      p.drawEllipse(QRectF(body.center().x() - 0.8, body.top() + 0.8, 1.6, 1.6));  // the camera
      break;
    }
    case TShape::FlatTv: {
      // A thin frame on a narrow stand.
      const QRectF frame(1, 5, S - 2, 22);
      p.setPen(QPen(c.darker(150), 1));
      p.setBrush(c);
      p.drawRoundedRect(frame, 1.5, 1.5);
      const QRectF screen = frame.adjusted(1.5, 1.5, -1.5, -1.5);
      DrawScreen(p, screen);
      DrawLabel(p, screen, label, Qt::white, 9);
      p.setPen(Qt::NoPen);
      p.setBrush(c.darker(120));
      // The leg joins the frame's lower edge at y = 27 and is 4 high; the foot starts where it
      // ends, at 31. Both are centred on S / 2.
      p.drawRect(QRectF(S / 2.0 - 1.5, frame.bottom(), 3, 4));
      p.drawRoundedRect(QRectF(S / 2.0 - 9, frame.bottom() + 4, 18, 2.5), 1, 1);
      break;
    }
    case TShape::WebPlayer: {
      // A browser window: a title bar with three dots, a page and a round play button on it.
      const QRectF window(2, 5, S - 4, S - 10);
      p.setPen(QPen(QColor(70, 80, 95), 1));
      p.setBrush(QColor(245, 247, 250));
      p.drawRoundedRect(window, 3, 3);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(200, 208, 218));
      // The half pixel inset keeps the window's outline visible. The bar ends at 0.5 + 5.5 = 6
      // below the top, the 6 that the centre of the page is reckoned from.
      p.drawRect(QRectF(window.left() + 0.5, window.top() + 0.5, window.width() - 1, 5.5));
      p.setBrush(QColor(120, 130, 145));
      for (int k = 0; k < 3; ++k) p.drawEllipse(QRectF(window.left() + 2.5 + k * 3.5, window.top() + 2, 2, 2));
      const QPointF centre(window.center().x(), window.top() + 6 + (window.height() - 6) / 2);
      // The gradient's rectangle is the square around the circle of radius 8 drawn next, so the
      // shading spans the whole button.
      p.setBrush(Shade(QRectF(centre.x() - 8, centre.y() - 8, 16, 16), c));
      p.drawEllipse(centre, 8, 8);
      QPainterPath play;
      // The triangle reaches 2.5 to the left but 4.5 to the right. That puts its centre of mass
      // close to the button's centre; centring its outline would make it look shifted to the left.
      play.moveTo(centre.x() - 2.5, centre.y() - 4.5);
      play.lineTo(centre.x() + 4.5, centre.y());
      play.lineTo(centre.x() - 2.5, centre.y() + 4.5);
      play.closeSubpath();
      p.setBrush(Qt::white);
      p.drawPath(play);
      break;
    }
    // The film, sound and disc shapes do not come here, as DrawIcon handles them itself.
    default:
      break;
  }
}

QPixmap DrawIcon(const TIconRow& row) {
  QImage image(S, S, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, so it must be cleared before the first shape is blended
  // onto it; what no shape covers stays transparent.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  switch (row.Shape) {
    case TShape::Film: DrawFilm(p, row, nullptr); break;
    case TShape::HdFilm: DrawFilm(p, row, "HD"); break;
    case TShape::UhdFilm: DrawFilm(p, row, "4K"); break;
    case TShape::Sound: DrawSound(p, row); break;
    case TShape::Disc: DrawDisc(p, row); break;
    default: DrawDevice(p, row); break;
  }
  // The painter is ended before the image is converted, so the drawing is complete and the image
  // is no longer in use as a paint device.
  p.end();
  return QPixmap::fromImage(image);
}

}  // namespace

namespace AppImages {

const QStringList& ProfileIconNames() {
  // Built from the table on the first call and kept, in the order of the rows, so the names match
  // what ProfileIcon can find.
  static const QStringList names = [] {
    QStringList list;
    for (const TIconRow& row : IconRows) list << QString::fromLatin1(row.Name);
    return list;
  }();
  return names;
}

// Draws a picture when its name is first asked for and takes it from the cache after that. QPixmap
// needs the application object and the cache has no lock, so call this on the GUI thread only.
QPixmap ProfileIcon(const QString& iconName) {
  static auto& cache = *new QHash<QString, QPixmap>;
  const auto found = cache.constFind(iconName);
  if (found != cache.constEnd()) return *found;
  for (const TIconRow& row : IconRows) {
    // The comparison is exact and case-sensitive: "ICONMP3" is found, "iconmp3" is not.
    if (iconName == QLatin1String(row.Name)) {
      const QPixmap picture = DrawIcon(row);
      cache.insert(iconName, picture);
      return picture;
    }
  }
  // An unknown name gives a null pixmap, which the caller can test with isNull(). It is not
  // cached, so the table is searched again each time.
  return QPixmap();
}

}  // namespace AppImages
