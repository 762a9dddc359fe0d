#pragma once
// The reports' one typeface: Liberation Sans (metrically Helvetica's, with the subscripts,
// Greek and dashes the reports print), regular or bold, never merged with another font,
// so a PDF embeds exactly these two.
#include <QFont>

class QPaintDevice;

namespace pdf {

QFont report_font(bool bold, double size_pt, QPaintDevice* device);

}  // namespace pdf
