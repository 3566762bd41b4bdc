#include "app/ImageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// One notch of the wheel (120 eighths of a degree) scales the view as "Zoom In" does a map.
double WheelFactor(const QWheelEvent *e) {
    return std::pow(1 / 0.85, e->angleDelta().y() / 120.0);
}

} // namespace

TImageView::TImageView(QWidget *parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    Control.SetSize(1, 1);
    Control.Bitmap.fill(QColor::fromRgba(0xFF000000));
    Control.RepaintHook = [this] { update(); };
}

void TImageView::SetPicture(QImage picture, bool keepView) {
    const bool same = keepView && !picture_.isNull() && picture.size() == picture_.size();
    picture_ = std::move(picture);
    halves_.clear();
    if (!same)
        FitPicture();
    update();
}

void TImageView::ClearPicture() {
    if (picture_.isNull())
        return;
    picture_ = QImage();
    halves_.clear();
    dragging_ = false;
    update();
}

double TImageView::FitScale() const {
    if (picture_.isNull())
        return 1;
    return std::min(std::max(width(), 1) / static_cast<double>(picture_.width()),
                    std::max(height(), 1) / static_cast<double>(picture_.height()));
}

void TImageView::FitPicture() {
    fitted_ = true;
    if (picture_.isNull())
        return;
    scale_ = FitScale();
    offset_ = QPointF((width() - picture_.width() * scale_) / 2,
                      (height() - picture_.height() * scale_) / 2);
    update();
}

void TImageView::ZoomPicture(QPointF at, double factor) {
    if (picture_.isNull() || !std::isfinite(factor) || factor <= 0)
        return;
    // From a quarter of the fitted size to 64 widget pixels a cell.
    const double fit = FitScale();
    const double scale = std::clamp(scale_ * factor, std::min(fit / 4, 1.0), std::max(fit, 64.0));
    const QPointF anchor = ToPicture(at); // stays under the pointer
    scale_ = scale;
    offset_ = at - anchor * scale_;
    fitted_ = false;
    update();
}

void TImageView::PanPicture(QPointF by) {
    if (picture_.isNull())
        return;
    offset_ += by;
    fitted_ = false;
    update();
}

QPointF TImageView::ToPicture(QPointF p) const {
    return (p - offset_) / scale_;
}

QPointF TImageView::FromPicture(QPointF p) const {
    return p * scale_ + offset_;
}

const QImage &TImageView::Reduced(double scale) {
    // Each half averages four pixels of the one before: a one-pixel shoreline stays a faint
    // line instead of falling apart into dots, as sampling the full picture would make it.
    const QImage *image = &picture_;
    for (std::size_t i = 0; scale <= 0.5 && image->width() > 1 && image->height() > 1; ++i) {
        if (i == halves_.size())
            halves_.push_back(image->scaled(image->width() / 2, image->height() / 2,
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        image = &halves_[i];
        scale *= 2;
    }
    return *image;
}

void TImageView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!picture_.isNull()) {
        // Only the part in sight is drawn, from the halved picture nearest the view's scale,
        // so a chart of a hundred million cells costs no more than the widget's pixels;
        // cells are sharp when magnified.
        const QRectF shown = QRectF(ToPicture(QPointF(0, 0)), ToPicture(QPointF(width(), height())))
                                 .intersected(QRectF(picture_.rect()));
        if (shown.isEmpty())
            return;
        const QImage &source = Reduced(scale_);
        const double kx = static_cast<double>(source.width()) / picture_.width(),
                     ky = static_cast<double>(source.height()) / picture_.height();
        p.setRenderHint(QPainter::SmoothPixmapTransform, scale_ < 1);
        p.drawImage(
            QRectF(FromPicture(shown.topLeft()), FromPicture(shown.bottomRight())), source,
            QRectF(shown.x() * kx, shown.y() * ky, shown.width() * kx, shown.height() * ky));
        return;
    }
    p.drawImage(0, 0, Control.Bitmap);
    for (const Layer &l : Layers) {
        p.setOpacity(l.masterAlpha / 255.0);
        p.drawImage(0, 0, l.image);
    }
    p.setOpacity(1);
    if (Overlay)
        Overlay(p);
}

void TImageView::mousePressEvent(QMouseEvent *e) {
    if (!picture_.isNull() && e->button() == Qt::LeftButton) {
        dragging_ = true;
        dragFrom_ = e->position();
    }
    if (OnMouseDown)
        OnMouseDown(e);
}

void TImageView::mouseMoveEvent(QMouseEvent *e) {
    if (dragging_ && !picture_.isNull() && (e->buttons() & Qt::LeftButton)) {
        PanPicture(e->position() - dragFrom_);
        dragFrom_ = e->position();
    }
    if (OnMouseMove)
        OnMouseMove(e);
}

void TImageView::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton)
        dragging_ = false;
    if (OnMouseUp)
        OnMouseUp(e);
}

void TImageView::wheelEvent(QWheelEvent *e) {
    if (!picture_.isNull()) {
        e->accept();
        ZoomPicture(e->position(), WheelFactor(e));
        return;
    }
    if (OnWheel)
        OnWheel(e);
    else
        QWidget::wheelEvent(e);
}

void TImageView::resizeEvent(QResizeEvent *) {
    // The raster follows the control without being cleared.
    QImage resized(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32);
    resized.fill(QColor::fromRgba(0xFF000000));
    {
        QPainter p(&resized);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, Control.Bitmap);
    }
    Control.Bitmap = resized;
    if (fitted_)
        FitPicture();
    if (OnResize)
        OnResize();
}

} // namespace app
