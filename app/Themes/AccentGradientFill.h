#pragma once
// The accent gradient over a rounded shape, from the top-left corner to the
// bottom-right corner in the theme's current two colours. Qt Quick's own
// gradients run only vertically or horizontally, hence a painted item.

#include <QtQml/qqmlregistration.h>

#include <QQuickPaintedItem>

namespace Quorvelle::App::Themes {

class AccentGradientFill : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(QvAccentGradientFill)
  // Clamped to half the shorter side, as Rectangle does.
  Q_PROPERTY(qreal radius READ Radius WRITE SetRadius NOTIFY RadiusChanged)

 public:
  explicit AccentGradientFill(QQuickItem* parent = nullptr);

  qreal Radius() const { return radius_; }
  void SetRadius(qreal value);

  void paint(QPainter* painter) override;

 signals:
  void RadiusChanged();

 private:
  qreal radius_ = 0;
};

}  // namespace Quorvelle::App::Themes
