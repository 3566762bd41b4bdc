// A raster shown at scale 1, with layers blended over it, that reports mouse and resize
// events: the map images of the main window and the debug image. A picture of its own size
// (a metric chart, one pixel per cell) can be shown instead, through a view the user zooms
// and pans.
#pragma once

#include "mapview/ImageControl.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <vector>

namespace app {

class TImageView : public QWidget {
  public:
    explicit TImageView(QWidget *parent = nullptr);

    mapview::TImageControl Control; // the raster; repainting it repaints the widget

    struct Layer {
        QImage image;
        int masterAlpha = 255; // of 255
    };
    std::vector<Layer> Layers;

    std::function<void(QMouseEvent *)> OnMouseDown, OnMouseMove, OnMouseUp;
    std::function<void()> OnResize;
    std::function<void(QWheelEvent *)> OnWheel; // without it the wheel goes to the parent
    // Drawn over the raster and its layers (not over a picture), in the raster's pixels.
    std::function<void(QPainter &)> Overlay;

    // The picture in place of the raster and its layers. It is fitted into the widget, its
    // aspect kept, until the wheel zooms about the pointer or a drag with the left button
    // pans it; a fitted view follows the widget's size. Neither changes the picture. With
    // `keepView` a picture of the same size keeps the view it replaces (a redraw of the
    // same chart).
    void SetPicture(QImage picture, bool keepView = false);
    void ClearPicture();
    bool HasPicture() const { return !picture_.isNull(); }
    const QImage &Picture() const { return picture_; }
    void FitPicture();
    // Scales the view by `factor` (above 1 magnifies) about the widget point `at`.
    void ZoomPicture(QPointF at, double factor);
    void PanPicture(QPointF by);
    // Widget pixels per picture pixel, and the two ways between them.
    double PictureScale() const { return scale_; }
    QPointF ToPicture(QPointF widgetPoint) const;
    QPointF FromPicture(QPointF picturePoint) const;

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *) override;
    void wheelEvent(QWheelEvent *e) override;

  private:
    double FitScale() const;
    // The picture halved as often as a view at `scale` allows (made when first needed).
    const QImage &Reduced(double scale);
    QImage picture_;
    std::vector<QImage> halves_; // the picture at 1/2, 1/4, ...
    double scale_ = 1;
    QPointF offset_;     // the widget point of the picture's top-left corner
    bool fitted_ = true; // the view follows the widget's size until zoomed or panned
    bool dragging_ = false;
    QPointF dragFrom_;
};

} // namespace app
