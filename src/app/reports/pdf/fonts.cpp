/*
 * Builds the report font at a point size; given a device, the font is bound to it, so that text is
 * measured at that device's resolution.
 */
#include "app/reports/pdf/fonts.hpp"

#include <QFontDatabase>
#include <QPaintDevice>

namespace pdf {

QFont report_font(bool bold, double size_pt, QPaintDevice* device) {
    QFont base(QStringLiteral("Liberation Sans"));
    base.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
    base.setStyleHint(QFont::SansSerif);
    base.setBold(bold);
    base.setPointSizeF(size_pt);
    base.setKerning(true);
    return device ? QFont(base, device) : base;
}

}  // namespace pdf
