// Renders the program's icon (SVG) into PNG files of the sizes the icon theme asks for.
// Usage: brenlow_render_icon ICON.svg OUTPUT_PREFIX SIZE...   (writes OUTPUT_PREFIX-SIZE.png)
#include <cstdio>

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s ICON.svg OUTPUT_PREFIX SIZE...\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  for (int i = 3; i < argc; ++i) {
    const int size = QString(argv[i]).toInt();
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    const QString output = QString::fromLocal8Bit(argv[2]) + "-" + QString::number(size) + ".png";
    if (image.isNull() || image.size() != QSize(size, size) || !image.save(output, "PNG")) {
      std::fprintf(stderr, "cannot render %s at %d: %s\n", argv[1], size, qPrintable(reader.errorString()));
      return 1;
    }
  }
  return 0;
}
