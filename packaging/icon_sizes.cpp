// veldorn-icon-sizes SOURCE DIR NAME SIZE...: the logo tile at each size, as the desktop's icon theme
// expects them (DIR/hicolor/SIZExSIZE/apps/NAME.png). The brand picture is white on transparent, so
// it is drawn on the tile the application itself shows (BrandMark.qml): a rounded square with the
// diagonal plum gradient, the picture inset on every side.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>

namespace {

QImage tile(const QImage& mark, int size) {
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QLinearGradient gradient(0, 0, size, size);
    gradient.setColorAt(0, QColor(0xA5, 0x33, 0x82));
    gradient.setColorAt(1, QColor(0x65, 0x15, 0x4F));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    const qreal radius = 0.27 * size;
    painter.drawRoundedRect(QRectF(0, 0, size, size), radius, radius);
    // The application's 40 px tile insets its picture by 7 px.
    const qreal inset = size * 7.0 / 40.0;
    const QRectF area(inset, inset, size - 2 * inset, size - 2 * inset);
    const QImage picture = mark.scaled(area.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(QPointF(area.x() + (area.width() - picture.width()) / 2.0,
                              area.y() + (area.height() - picture.height()) / 2.0),
                      picture);
    return icon;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: veldorn-icon-sizes SOURCE DIR NAME SIZE...\n");
        return 2;
    }
    const QImage mark(QString::fromLocal8Bit(argv[1]));
    if (mark.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString root = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size <= 0 || size > 1024) {
            std::fprintf(stderr, "bad size %s\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(folder) ||
            !tile(mark, size).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) {
            std::fprintf(stderr, "cannot write the %d pixel icon\n", size);
            return 1;
        }
    }
    return 0;
}
