/*
 * Paints a rounded rectangle with the theme's two accent colours, read afresh at each paint. A
 * palette or radius change only asks for an update, and the painting follows later.
 */
#include "app/Themes/AccentGradientFill.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/Themes/Theme.h"

namespace Quorvelle::App::Themes {

AccentGradientFill::AccentGradientFill(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  // Having this as context ends the connection with the item.
  connect(&Theme::Instance(), &Theme::PaletteChanged, this, [this] { update(); });
}

void AccentGradientFill::SetRadius(qreal value) {
  // The comparison is relative, so from 0 every other radius counts as a change.
  if (qFuzzyCompare(radius_, value)) return;
  radius_ = value;
  emit RadiusChanged();
  update();
}

void AccentGradientFill::paint(QPainter* painter) {
  const QRectF area(0, 0, width(), height());
  if (area.isEmpty()) return;
  const Palette& colours = Theme::Instance().Colours();
  QLinearGradient gradient(area.topLeft(), area.bottomRight());
  gradient.setColorAt(0, colours.QvAccentGradientStart);
  gradient.setColorAt(1, colours.QvAccentGradientEnd);
  // A radius of 30 on a 100 by 20 item is drawn as 10, while radius_ keeps 30.
  const qreal radius = std::clamp(radius_, 0.0, std::min(area.width(), area.height()) / 2);
  QPainterPath shape;
  shape.addRoundedRect(area, radius, radius);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(shape, gradient);
}

}  // namespace Quorvelle::App::Themes
