#pragma once
// The induction-motor report: the graphs of the family redrawn for print, the model,
// winding and rated flux-density pictures, and the title page with sections 1 to 11,
// written to the path the user chose; the outcome is shown in a message box.
#include <string>

class GraphsPage;

namespace reports::im {

void _generate_im_pdf(GraphsPage& page, const std::string& save_path, bool is_1ph);

}  // namespace reports::im
