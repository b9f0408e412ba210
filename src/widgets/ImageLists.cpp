// The small pictures of the main window (image lists of the profile menu, the profile bar and the task list,
// the tray's progress icons, the buttons) and the large ones (profile bar looks, splash, logo panel).
#include <algorithm>
#include <cmath>

#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "widgets/AppImages.h"

// The caches are never destroyed: pictures must not be freed after the application object is gone.
namespace {

// The small drawings use fixed coordinates reaching to 15.5, so they do not scale with this value;
// a smaller one would cut them off.
constexpr int Small = AppImages::SmallIconSize;

// A picture drawn by fn on a transparent image of the given size.
template <typename TDraw>
QPixmap Drawn(int width, int height, TDraw&& fn) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it must be cleared before anything is drawn on it.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  fn(p);
  // The painter has to let go of the image before the image is turned into a pixmap.
  p.end();
  return QPixmap::fromImage(image);
}

// The size is in pixels, not points, so the text keeps its proportion to the fixed pixel
// rectangles it is drawn into, whatever the screen's resolution setting. The families are tried in
// the order given.
QFont Font(int pixelSize, bool bold) {
  QFont f;
  f.setFamilies({"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"});
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

// A small film frame: the picture of a file to convert.
void DrawFilmFrame(QPainter& p, const QRectF& r, const QColor& c) {
  p.setPen(QPen(c.darker(170), 1));
  p.setBrush(c);
  p.drawRoundedRect(r, 2, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 210));
  // The holes keep their size and spacing whatever the size of r, so a larger frame gets more of
  // them. For a frame from x = 1 to 15 they start at 3, 6.5 and 10; 13.5 is past the limit of 13.
  for (qreal x = r.left() + 2; x < r.right() - 2; x += 3.5) {
    p.drawRect(QRectF(x, r.top() + 1.5, 1.8, 1.8));
    p.drawRect(QRectF(x, r.bottom() - 3.3, 1.8, 1.8));
  }
  p.setBrush(QColor(190, 225, 255));
  // The pane begins 4.5 below the frame's top and ends 4.5 above its bottom, so a frame 11 high
  // shows a pane 2 high. The painter is left without a pen and with this brush, so callers that
  // draw on must set what they need.
  p.drawRect(QRectF(r.left() + 2, r.top() + 4.5, r.width() - 4, r.height() - 9));
}

void DrawClock(QPainter& p) {
  p.setPen(QPen(QColor(40, 61, 81), 1.2));
  p.setBrush(QColor(255, 244, 214));
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  p.drawLine(QPointF(8, 8), QPointF(8, 4));
  p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
}

void DrawPerson(QPainter& p, const QColor& c) {
  p.setPen(QPen(c.darker(160), 1));
  p.setBrush(c);
  p.drawEllipse(QRectF(5, 1.5, 6, 6));
  QPainterPath body;
  body.moveTo(2, 15);
  // The control points at y = 8.5 only pull the curve upwards. It peaks halfway at about (8,
  // 10.1), which keeps the shoulders below the head, whose lower edge is at 7.5.
  body.cubicTo(2, 8.5, 14, 8.5, 14, 15);
  body.closeSubpath();
  p.drawPath(body);
}

void DrawLetterTile(QPainter& p, const QString& letter, const QColor& c) {
  p.setPen(QPen(c.darker(160), 1));
  p.setBrush(c);
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
  p.setFont(Font(9, true));
  // Text is drawn with the pen, so the outline's dark pen has to be replaced after the tile and
  // before the letter.
  p.setPen(Qt::white);
  p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, letter);
}

}  // namespace

namespace AppImages {

QPixmap RootPicture(int root) {
  // Each picture is drawn at its first request and then shared. The hash has no lock and QPixmap
  // belongs to the GUI thread, so call this from that thread, once the application object exists.
  static auto& cache = *new QHash<int, QPixmap>;
  // Checked before the cache is touched, so an index out of range gives a null pixmap and leaves
  // no entry behind.
  if (root < 0 || root >= RootPictureCount) return QPixmap();
  if (!cache.contains(root)) {
    cache.insert(root, Drawn(Small, Small, [root](QPainter& p) {
      switch (root) {
        case 0: DrawClock(p); break;
        case 1: DrawFilmFrame(p, QRectF(1, 2.5, 14, 11), QColor(58, 12, 163)); break;
        case 2: DrawFilmFrame(p, QRectF(1, 2.5, 14, 11), QColor(15, 139, 141)); break;
        default: DrawPerson(p, QColor(230, 150, 40)); break;
      }
    }));
  }
  return cache.value(root);
}

// index counts from 0 while the numbers on the tiles count from 1: index 4 gives a tile with "5",
// and index 13 gives the person of category 14.
QPixmap CategoryPicture(int index) {
  static auto& cache = *new QHash<int, QPixmap>;
  if (index < 0 || index >= CategoryPictureCount) return QPixmap();
  if (!cache.contains(index)) {
    cache.insert(index, Drawn(Small, Small, [index](QPainter& p) {
      // Categories 1, 2 and 14 have menus; the others get a numbered tile so every position exists.
      switch (index + 1) {
        case 1: DrawFilmFrame(p, QRectF(1, 2.5, 14, 11), QColor(58, 12, 163)); break;
        case 2: DrawFilmFrame(p, QRectF(1, 2.5, 14, 11), QColor(15, 139, 141)); break;
        case 14: DrawPerson(p, QColor(230, 150, 40)); break;
        default: DrawLetterTile(p, QString::number(index + 1), QColor(110, 120, 135)); break;
      }
    }));
  }
  return cache.value(index);
}

QPixmap TaskPicture(int index) {
  static auto& cache = *new QHash<int, QPixmap>;
  if (index < 0 || index > 1) return QPixmap();
  if (!cache.contains(index)) {
    cache.insert(index, Drawn(Small, Small, [index](QPainter& p) {
      if (index == 0) {
        DrawFilmFrame(p, QRectF(1, 2.5, 14, 11), QColor(40, 118, 212));
      } else {
        // Two frames joined into one.
        DrawFilmFrame(p, QRectF(0.5, 0.5, 11, 9), QColor(120, 130, 145));
        // Drawn second so that it covers the lower right part of the grey frame and seems to lie
        // in front of it.
        DrawFilmFrame(p, QRectF(4.5, 6, 11, 9.5), QColor(40, 118, 212));
      }
    }));
  }
  return cache.value(index);
}

QPixmap NodeStatePicture(int index) {
  static auto& cache = *new QHash<int, QPixmap>;
  if (index < 0 || index >= NodeStatePictureCount) return QPixmap();
  if (!cache.contains(index)) {
    cache.insert(index, Drawn(Small, Small, [index](QPainter& p) {
      switch (index) {
        case 0:  // a member file
          DrawFilmFrame(p, QRectF(2, 3, 12, 10), QColor(120, 130, 145));
          break;
        case 1: {  // "Effect": a star
          QPainterPath star;
          for (int k = 0; k < 10; ++k) {
            // Even points lie on the outer radius and odd ones on the inner, 36 degrees apart. The
            // angle starts at -90 degrees, which is straight up because y grows downwards: k = 0
            // gives (8, 1.5) and k = 1 about (9.8, 6.1).
            const qreal radius = k % 2 ? 3.0 : 7.0;
            const qreal angle = -M_PI / 2 + k * M_PI / 5;
            const QPointF pt(8 + radius * std::cos(angle), 8.5 + radius * std::sin(angle));
            k == 0 ? star.moveTo(pt) : star.lineTo(pt);
          }
          star.closeSubpath();
          p.setPen(QPen(QColor(170, 110, 0), 1));
          p.setBrush(QColor(255, 200, 40));
          p.drawPath(star);
          break;
        }
        case 2: DrawLetterTile(p, "M", QColor(90, 100, 190)); break;
        case 3: {  // "Clip": scissors
          p.setPen(QPen(QColor(60, 70, 90), 1.4));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(QRectF(2, 10, 4.5, 4.5));
          p.drawEllipse(QRectF(9.5, 10, 4.5, 4.5));
          p.drawLine(QPointF(5.5, 10.5), QPointF(12, 1.5));
          p.drawLine(QPointF(10.5, 10.5), QPointF(4, 1.5));
          break;
        }
        case 4: {  // "Crop": the two crop corners
          p.setPen(QPen(QColor(200, 60, 40), 1.8));
          // The two corners overlap: each has one arm along x or y = 4 and one along 12, so
          // together they enclose a square from 4 to 12 with the ends sticking out.
          p.drawPolyline(QPolygonF({QPointF(4, 1), QPointF(4, 12), QPointF(15, 12)}));
          p.drawPolyline(QPolygonF({QPointF(1, 4), QPointF(12, 4), QPointF(12, 15)}));
          break;
        }
        // Takes index 5 and whatever follows it below NodeStatePictureCount. The last of the three
        // strokes ends at 9 instead of 13, like the short last line of a paragraph.
        default:  // a line of text under an edit node
          p.setPen(QPen(QColor(120, 130, 145), 1.2));
          for (int y : {4, 8, 12}) p.drawLine(QPointF(3, y), QPointF(y == 12 ? 9 : 13, y));
          break;
      }
    }));
  }
  return cache.value(index);
}

QIcon TrayProgressIcon(int step) {
  static auto& cache = *new QHash<int, QIcon>;
  // Unlike the picture functions, a step out of range is moved to the nearest valid one, so there
  // is always an icon to show. Clamping before the lookup also limits the cache to TrayIconCount
  // entries.
  step = std::clamp(step, 0, TrayIconCount - 1);
  if (!cache.contains(step)) {
    const QPixmap picture = Drawn(32, 32, [step](QPainter& p) {
      // A ring that fills clockwise in tenths around the program's film frame.
      p.setPen(QPen(QColor(200, 205, 215), 4));
      p.drawEllipse(QRectF(3, 3, 26, 26));
      if (step > 0) {
        // The flat cap ends the arc exactly at its angle. The default square cap would add half
        // the pen's width, 2 pixels, at both ends and make the progress look further along.
        p.setPen(QPen(QColor(40, 170, 80), 4, Qt::SolidLine, Qt::FlatCap));
        // drawArc counts in sixteenths of a degree, from three o'clock and anticlockwise. So 90 *
        // 16 starts at the top and the minus sign runs clockwise: step 3 spans -1728, which is 108
        // degrees, and step 10 closes the ring.
        p.drawArc(QRectF(3, 3, 26, 26), 90 * 16, -step * 36 * 16);
      }
      DrawFilmFrame(p, QRectF(9, 10, 14, 12), QColor(40, 118, 212));
    });
    cache.insert(step, QIcon(picture));
  }
  return cache.value(step);
}

// One pixmap holds the three looks stacked from top to bottom, look k starting at y = k *
// ProfileBarHeight. The order of the rows in looks is therefore part of what callers depend on.
QPixmap ProfileBarStrips() {
  static const QPixmap& strips = *new QPixmap(Drawn(ProfileBarWidth, 3 * ProfileBarHeight, [](QPainter& p) {
    // Drawn turns antialiasing on; the one-pixel borders and lines here need it off to stay sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor looks[3][2] = {{QColor(70, 140, 220), QColor(30, 92, 170)},    // normal
                                {QColor(100, 168, 240), QColor(45, 115, 200)},  // hovered
                                {QColor(25, 80, 150), QColor(45, 110, 190)}};   // pressed
    for (int k = 0; k < 3; ++k) {
      const QRect r(0, k * ProfileBarHeight, ProfileBarWidth, ProfileBarHeight);
      // Gradient points are in picture coordinates, so each look needs its own gradient over its
      // own rectangle.
      QLinearGradient g(r.topLeft(), r.bottomLeft());
      g.setColorAt(0, looks[k][0]);
      g.setColorAt(1, looks[k][1]);
      p.fillRect(r, g);
      p.setPen(QColor(20, 60, 120));
      // A one-pixel outline reaches one pixel beyond the rectangle's width and height. Without the
      // adjustment the bottom line would fall into the next look and the right one off the
      // picture.
      p.drawRect(r.adjusted(0, 0, -1, -1));
      p.setPen(QColor(255, 255, 255, k == 2 ? 40 : 90));
      p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
      // The drop-down arrow at the right end.
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(248, 248, 248));
      // The pressed look moves the arrow down by one pixel. The centre, 12 from the right edge, is
      // midway between that edge and the dividing line at 24.
      const qreal cx = r.right() - 12, cy = r.center().y() + (k == 2 ? 1.5 : 0.5);
      p.drawPolygon(QPolygonF({QPointF(cx - 4.5, cy - 2.5), QPointF(cx + 4.5, cy - 2.5), QPointF(cx, cy + 2.5)}));
      // Has to be switched off again for the dividing line below and for the next look's border.
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(QColor(255, 255, 255, 70));
      p.drawLine(r.right() - 24, r.top() + 3, r.right() - 24, r.bottom() - 3);
    }
  }));
  return strips;
}

QPixmap SplashPicture() {
  static const QPixmap& picture = *new QPixmap(Drawn(450, 227, [](QPainter& p) {
    const QRectF r(0, 0, 450, 227);
    // Runs from corner to corner, so the colours change along the diagonal.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(24, 62, 118));
    g.setColorAt(0.6, QColor(40, 118, 212));
    g.setColorAt(1, QColor(90, 170, 235));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(r);
    // A strip of film running across the picture.
    p.save();
    // Moves the origin to the strip's start and then tilts it anticlockwise, so later frames climb
    // to the right. The save and restore around this keep the texts below level.
    p.translate(250, 20);
    p.rotate(-12);
    for (int k = 0; k < 5; ++k) {
      const QRectF frame(k * 62, 0, 58, 44);
      // The opacity grows from 40 for the first frame to 112 for the fifth, so the strip fades in.
      p.setBrush(QColor(255, 255, 255, 40 + 18 * k));
      p.drawRoundedRect(frame, 4, 4);
    }
    p.restore();
    p.setPen(Qt::white);
    p.setFont(Font(46, true));
    p.drawText(QRectF(30, 80, 400, 60), Qt::AlignLeft | Qt::AlignVCenter, "Brenlow");
    p.setFont(Font(15, false));
    p.setPen(QColor(225, 238, 252));
    p.drawText(QRectF(32, 138, 400, 24), Qt::AlignLeft | Qt::AlignVCenter, "Video and audio converter");
    p.setFont(Font(11, false));
    // The version macro must expand to a string literal, since QStringLiteral builds its text at
    // compile time.
    p.drawText(QRectF(32, 195, 390, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Version %1").arg(QStringLiteral(BRENLOW_VERSION)));
  }));
  return picture;
}

// Drawn anew on each call, because the result depends on size; a caller that paints often should
// keep the pixmap.
QPixmap LogoPicture(const QSize& size) {
  return Drawn(size.width(), size.height(), [size](QPainter& p) {
    const QRectF r(QPointF(0, 0), QSizeF(size));
    p.setPen(QPen(QColor(180, 195, 215), 1, Qt::DashLine));
    p.setBrush(QColor(246, 249, 253));
    // The half-pixel inset puts the one-pixel pen on pixel centres, which keeps the straight edges
    // crisp and inside the picture.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // Only the width is used for centring; the vertical places are fixed. The film ends at 76, the
    // title takes 86 to 110 and the hint 110 to 150, so a height below 150 cuts into the hint's
    // area.
    const QRectF film(r.center().x() - 36, 22, 72, 54);
    DrawFilmFrame(p, film, QColor(40, 118, 212));
    p.setPen(QColor(40, 61, 81));
    p.setFont(Font(15, true));
    p.drawText(QRectF(0, film.bottom() + 10, r.width(), 24), Qt::AlignCenter, "Add your video and audio files");
    p.setFont(Font(12, false));
    p.setPen(QColor(90, 105, 125));
    p.drawText(QRectF(10, film.bottom() + 34, r.width() - 20, 40), Qt::AlignCenter | Qt::TextWordWrap,
               "Click the button below, use File > Add Files, or drop files here.");
  });
}

QIcon ProgramIcon() {
  static const QIcon& icon = *new QIcon(Drawn(64, 64, [](QPainter& p) {
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, QColor(70, 150, 235));
    g.setColorAt(1, QColor(24, 62, 118));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    DrawFilmFrame(p, QRectF(12, 16, 40, 32), QColor(248, 248, 248));
    // Sets only the brush: DrawFilmFrame has left the painter without a pen, so the play triangle
    // gets no outline.
    p.setBrush(QColor(40, 118, 212));
    p.drawPolygon(QPolygonF({QPointF(27, 25), QPointF(27, 39), QPointF(39, 32)}));
  }));
  return icon;
}

QIcon AddFilesIcon() {
  static const QIcon& icon = *new QIcon(Drawn(32, 32, [](QPainter& p) {
    DrawFilmFrame(p, QRectF(2, 6, 22, 18), QColor(40, 118, 212));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 170, 80));
    // Drawn after the film so that it covers the film's lower right corner. Both bars of the plus
    // are centred on the disc's middle at 23.5; move them together with the disc.
    p.drawEllipse(QRectF(16, 16, 15, 15));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(22.5, 19, 2, 9));
    p.drawRect(QRectF(19, 22.5, 9, 2));
  }));
  return icon;
}

QIcon RemoveIcon() {
  static const QIcon& icon = *new QIcon(Drawn(32, 32, [](QPainter& p) {
    // Uses the same film and disc places as AddFilesIcon, so the two icons line up side by side;
    // the grey film, the red disc and the missing upright bar tell them apart.
    DrawFilmFrame(p, QRectF(2, 6, 22, 18), QColor(120, 130, 145));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 60, 50));
    p.drawEllipse(QRectF(16, 16, 15, 15));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(19, 22.5, 9, 2));
  }));
  return icon;
}

QIcon MergeIcon() {
  static const QIcon& icon = *new QIcon(Drawn(32, 32, [](QPainter& p) {
    // Two films joined into one.
    DrawFilmFrame(p, QRectF(1, 3, 17, 14), QColor(120, 130, 145));
    // The order matters: this frame overlaps the grey one, and the disc then overlaps this frame.
    DrawFilmFrame(p, QRectF(8, 10, 17, 14), QColor(40, 118, 212));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 150, 30));
    p.drawEllipse(QRectF(16, 16, 15, 15));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(20, 20.5), QPointF(20, 26.5), QPointF(26.5, 23.5)}));
  }));
  return icon;
}

QIcon RunIcon() {
  static const QIcon& icon = *new QIcon(Drawn(48, 48, [](QPainter& p) {
    QLinearGradient g(0, 0, 0, 48);
    g.setColorAt(0, QColor(90, 200, 110));
    g.setColorAt(1, QColor(30, 130, 60));
    p.setPen(QPen(QColor(20, 90, 40), 1.5));
    p.setBrush(g);
    p.drawEllipse(QRectF(2, 2, 44, 44));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The triangle runs from 19 to 36, right of the disc's middle at 24, because its centre of
    // mass lies nearer its upright side. That puts the centre of mass at about 24.7, so it looks
    // centred.
    p.drawPolygon(QPolygonF({QPointF(19, 13), QPointF(19, 35), QPointF(36, 24)}));
  }));
  return icon;
}

QIcon FolderIcon() {
  static const QIcon& icon = *new QIcon(Drawn(Small, Small, [](QPainter& p) {
    p.setPen(QPen(QColor(170, 120, 20), 1));
    p.setBrush(QColor(250, 200, 80));
    QPainterPath folder;
    // The half coordinates place the one-pixel outline on pixel centres, so its level and upright
    // edges stay sharp. The step from 3.5 down to 5 forms the tab at the left.
    folder.moveTo(1.5, 3.5);
    folder.lineTo(6, 3.5);
    folder.lineTo(7.5, 5);
    folder.lineTo(14.5, 5);
    folder.lineTo(14.5, 13.5);
    folder.lineTo(1.5, 13.5);
    folder.closeSubpath();
    p.drawPath(folder);
  }));
  return icon;
}

}  // namespace AppImages
