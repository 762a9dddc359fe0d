// The PDF reports: the page-layout layer on a long story; the induction-motor report's
// content for a record of a full run's size laid out and written; and both whole reports as
// "Generate Report" writes them, graphs redrawn on the real page and the engine's pictures
// made from solutions the engine solved in the set-up, with no wait before a screenshot.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/graphs/graphs_page.hpp"
#include "app/reports/im_report/im_report.hpp"
#include "app/reports/im_report/im_sections.hpp"
#include "app/reports/pdf/layout.hpp"
#include "app/reports/pmsm_report/capture.hpp"
#include "app/reports/pmsm_report/generate_report.hpp"
#include "app/reports/pmsm_report/sections.hpp"
#include "app/reports/report_images.hpp"
#include "app/reports/report_kit.hpp"
#include "app_bench_main.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "core/modelprep/prepare.hpp"
#include "graphs_bench_support.hpp"
#include "im_bench_motor.hpp"
#include "pmsm_full_record.hpp"
#include "pmsm_motor.hpp"
#include "quiet_output.hpp"
#include "replay_model.hpp"
#include "support/checkout_paths.hpp"

namespace {

namespace fs = std::filesystem;

std::string picture(const QTemporaryDir& dir, const QString& name, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, 128));
    const QString path = dir.filePath(name);
    img.save(path);
    return path.toStdString();
}

// About 40 pages: per round a heading, text, a 30-row table and a graph-sized picture.
pdf::Story long_story(const std::string& graph) {
    const auto& st = reports::report_styles();
    pdf::Story story;
    for (int i = 0; i < 20; ++i) {
        story.push_back(pdf::Paragraph{std::to_string(i + 1) + ".  Section", st.h1});
        std::string text;
        for (int w = 0; w < 100; ++w) text += "word ";
        story.push_back(pdf::Paragraph{text, st.body});
        std::vector<std::vector<std::string>> rows;
        for (int r = 0; r < 30; ++r) rows.push_back({"Phase " + std::to_string(r), "1.2345", "2.3456", "3.4567", "0.12"});
        story.push_back(reports::data_table({"Phase", "RMS (V)", "Max (V)", "Pk-Pk (V)", "THD (%)"}, rows));
        story.push_back(pdf::Paragraph{"Figure title", st.h2});
        story.push_back(pdf::Image{graph, reports::kPageWidth, reports::kGraphHeight});
        story.push_back(pdf::PageBreak{});
    }
    return story;
}

void BM_LayoutFortyPages(benchmark::State& state) {
    QTemporaryDir dir;
    const std::string graph = picture(dir, "graph.png", 1000, 550);
    const pdf::Story story = long_story(graph);
    std::size_t pages = 0;
    for (auto _ : state) {
        const pdf::RenderedPdf pdf = pdf::render_pdf(story, reports::report_footer("PMSM Simulation Report"));
        pages = pdf.trace.pages.size();
        benchmark::DoNotOptimize(pdf.bytes.data());
    }
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_LayoutFortyPages)->Unit(benchmark::kMillisecond);

// The three-phase record of a full run: a 200-point curve, seven graphs, three pictures.
void BM_ImReportContent(benchmark::State& state) {
    QTemporaryDir dir;
    Json ts = {{"slip", Json::array()}, {"P_cu_stator_W", Json::array()}, {"P_cu_rotor_W", Json::array()},
               {"P_core_W", Json::array()}, {"P_mech_W", Json::array()}, {"P_in_W", Json::array()},
               {"P_out_W", Json::array()}};
    for (int i = 0; i < 200; ++i) {
        const double s = 0.005 * (i + 1);
        ts["slip"].push_back(s);
        for (const char* k : {"P_cu_stator_W", "P_cu_rotor_W", "P_core_W", "P_mech_W", "P_in_W", "P_out_W"})
            ts[k].push_back(1000.0 * s);
    }
    ts["breakdown"] = {{"torque_Nm", 60.0}, {"slip", 0.2}, {"speed_rpm", 1200.0}};
    ts["starting"] = {{"torque_Nm", 30.0}};
    const Json im = {{"motor_family", "Three phase Induction motor"},
                     {"precomputed", {{"f_s", 50.0}, {"N_s", 96}, {"R_s", 1.2}, {"p", 2}}},
                     {"results", {{"torque_slip_curve", ts}, {"rated_operating_point", {{"rated_slip", 0.04}}}}}};
    reports::im::ImPictures pics;
    for (const auto& row : reports::im::graph_list(false))
        pics.img_paths.push_back({row.key, picture(dir, QString::fromUtf8(row.key) + ".png", 1000, 550), row.caption});
    pics.geo_img_path = picture(dir, "geom.png", 800, 600);
    pics.wdg_img_path = picture(dir, "winding_diagram.png", 1200, 660);
    pics.fd_rated = picture(dir, "fd_im_rated.png", 800, 600);
    const std::string out = dir.filePath("im.pdf").toStdString();
    for (auto _ : state) {
        const auto sources = reports::im::derive_sources(im, false);
        const pdf::Story story = reports::im::build_im_story(Json::object(), im, sources, pics);
        pdf::write_pdf(out, story, reports::report_footer(sources.report_title));
    }
}
BENCHMARK(BM_ImReportContent)->Unit(benchmark::kMillisecond);

// ---- Whole reports -------------------------------------------------------------------------

using bench_support::QuietStdout;
using graphs_bench::shown_page;

// A folder of its own under the temporary folder, removed when the program ends.
struct Folder {
    explicit Folder(const std::string& tag) : dir(fs::temp_directory_path() / (tag + "_" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string file(const char* name) const { return (dir / name).string(); }
    fs::path dir;
};

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run(femm::SolverEndpoint& engine, const std::string& command) {
    const std::string r = engine.execute(command);
    if (!r.empty() && r[0] == 'e') throw std::runtime_error(command + " -> " + r);
}

// The report images' captures as installed, but with no wait before each screenshot; counts
// the pictures they make.
struct UnhurriedCaptures {
    std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);
    reports::ReportImages images() const {
        const auto count = [m = made](std::optional<std::string> p) {
            if (p) ++*m;
            return p;
        };
        reports::ReportImages r;
        r.capture_geometry_image = [count](const std::string& tmp) { return count(capture_geometry_image(tmp, 0.0)); };
        r.capture_flux_density_image = [count](const std::string& ans, const std::string& tmp, const std::string& label,
                                               double upper) {
            return count(capture_flux_density_image(ans, tmp, label, upper, 0.0));
        };
        r.capture_winding_diagram_image = [count](const Json& data, const std::string& tmp) {
            return count(capture_winding_diagram_image(data, tmp));
        };
        return r;
    }
};

// Answers the message boxes that close the reports, as the user would, counting them and
// keeping the text of any that is not "Report Generated".
class BoxAnswer {
public:
    BoxAnswer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++answered;
                if (box->windowTitle() != QStringLiteral("Report Generated"))
                    failure = box->windowTitle() + QStringLiteral(": ") + box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start(1);
    }
    int answered = 0;
    QString failure;

private:
    QTimer timer_;
};

// The page count and the embedded pictures of a PDF as this program's writer lays it out
// (uncompressed object dictionaries).
struct PdfCounts {
    int pages = 0, images = 0;
};
PdfCounts count_pdf(const std::string& path) {
    const std::string bytes = read_file(path);
    PdfCounts c;
    for (std::size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
        if (bytes.compare(at, 12, "/Type /Pages") != 0) ++c.pages;
    for (std::size_t at = bytes.find("/Subtype /Image"); at != std::string::npos;
         at = bytes.find("/Subtype /Image", at + 1))
        ++c.images;
    return c;
}

void report_figures(benchmark::State& state, const std::string& pdf_path, const BoxAnswer& box) {
    if (!box.failure.isEmpty() || box.answered != static_cast<int>(state.iterations())) {
        state.SkipWithError(("the report failed: " + box.failure.toStdString()).c_str());
        return;
    }
    const PdfCounts c = count_pdf(pdf_path);
    state.counters["pages"] = c.pages;
    state.counters["pictures"] = c.images;
}

// A full run of the 36-slot benchmark motor (models/ipm_36s6p.txt): the model as temp_wdg.FEM,
// its no-load and on-load (10 A, -5 A, -5 A) solutions as the two studies leave them, the
// results file of a full run's size and the project data, in the working folder.
struct PmFullRun {
    Folder folder{"qvl_bench_pm_report"};
    GraphsPage* page = nullptr;

    PmFullRun() {
        femm::set_endpoint_factory(&femm::make_engine_endpoint);
        const auto engine = bench::replay_model(folder.dir.string(), "ipm_36s6p.txt");
        const auto save_as = [&](const char* name) { run(*engine, "mi_saveas(\"" + folder.file(name) + "\")"); };
        const auto currents = [&](const char* a, const char* b, const char* c) {
            run(*engine, std::string("mi_modifycircprop(\"Phase A\",1,") + a + ")");
            run(*engine, std::string("mi_modifycircprop(\"Phase B\",1,") + b + ")");
            run(*engine, std::string("mi_modifycircprop(\"Phase C\",1,") + c + ")");
        };
        save_as("temp_wdg.FEM");
        currents("0", "0", "0");
        save_as("temp_Bemf.FEM");
        run(*engine, "mi_analyze(1)");
        currents("10", "-5", "-5");
        save_as("temp_TorqueRipple.FEM");
        run(*engine, "mi_analyze(1)");
        for (const char* ans : {"temp_Bemf.ans", "temp_TorqueRipple.ans"})
            if (!fs::exists(folder.dir / ans)) throw std::runtime_error(std::string("no ") + ans);
        write_file(folder.file("pmsm_simulation_results.json"), infra::write_json(record(), 4));
        write_file(folder.file("project_data.json"), infra::write_json(project(), 4));
        fs::current_path(folder.dir);
        page = shown_page(folder.dir);
    }

    static Json project() {
        Json p = bench_pmsm::pmsm_motor_data();
        p.update(Json{{"Motor_Type", "IPM"}, {"Rated_Speed", "1000"}, {"Pfw", "5"}, {"MagThickness", "4"},
                      {"Embrace", "0.8"}, {"num_layers", "1"}, {"wire_size", "1"}, {"num_wires", "2"},
                      {"de_overhang", "20"}, {"nde_overhang", "20"}, {"parallel_paths", "1"}, {"Speed_RPM", "1000"},
                      {"Drive_Method", "MTPA"}, {"Current (A)", "10"}, {"DC Bus Voltage (V)", "300"},
                      {"Motor_Temperature", "75"}, {"BackEMF_Enabled", true}, {"Num Steps_BEMF", "36"},
                      {"TorqueRipple_Enabled", true}, {"Num Steps_TorqueSim", "36"},
                      {"TorqueSpeedCurve_Enabled", true}, {"EfficiencyMap_Enabled", true}, {"Max Current (A)", "20"},
                      {"Current Step", "11"}, {"Speed Step", "50"}, {"CoreLoss_Enabled", true},
                      {"MagnetEddyLoss_Enabled", true}, {"Magnet_Axial_Segments", "1"}, {"Magnet_Radial_Segments", "1"}});
        return p;
    }

    // The graphs' full-size record with what the report's tables read beside the curves.
    static Json record() {
        Json r = pmsm_record::full_size_record();
        r["material_weights"] = {{"stator_weight", 6.79}, {"rotor_weight", 4.94}, {"winding_weight", 1.32},
                                 {"magnet_weight", 0.65}, {"total_weight", 13.7}, {"stator_material", "M-19 Steel"},
                                 {"rotor_material", "M-19 Steel"}, {"winding_material", "Copper"},
                                 {"magnet_material", "N42"}, {"rotor_inertia", 0.0062}, {"dc_bus", 300.0},
                                 {"available_voltage", 122.47}, {"resistance", "Phase A: 0.3000, Phase B: 0.3000, Phase C: 0.3000"},
                                 {"fill_factor", 0.41}};
        Json analysis = Json::object();
        for (const char* ph : {"Phase A", "Phase B", "Phase C"})
            analysis[ph] = {{"RMS_V", 20.8}, {"Max_V", 29.4}, {"Peak_to_Peak_V", 58.8}, {"THD_percent", 3.1}};
        Json& nl = r["back_emf"];
        nl["simulation_parameters"] = {{"RPM", 1000.0}, {"NumSteps", 36}, {"Step_Angle", 2.5}, {"NumPoles", 6}};
        nl["back_emf_analysis"] = analysis;
        nl.update(Json{{"Bn_rms_NL", 0.64}, {"Bmax_NL", 1.02}, {"Bs_tooth_NL", 1.55}, {"Bs_yoke_NL", 1.21}, {"Br_yoke_NL", 0.93}});
        const Json core = {{"stator_core_loss_W", 21.9}, {"rotor_core_loss_W", 3.4}, {"total_core_loss_W", 25.3},
                           {"electrical_freq_Hz", 50.0}, {"kh", 0.0275}, {"kc", 0.000183}, {"n", 1.83}};
        nl["core_loss_NL"].update(core);
        nl["magnet_loss_NL"].update(Json{{"total_magnet_loss_W", 0.42}, {"magnet_mass_kg", 0.65},
                                        {"electrical_freq_Hz", 50.0}, {"conductivity_S_m", 556000.0},
                                        {"axial_segments", 1}, {"radial_segments", 1}, {"segmentation_factor", 1.0}});
        Json& l = r["torque_ripple"];
        l["torque_statistics"] = {{"average_Nm", 6.8}, {"maximum_Nm", 7.2}, {"minimum_Nm", 6.4}, {"ripple_percent", 11.8}};
        l.update(Json{{"Bn_rms_L", 0.71}, {"Bmax_L", 1.18}, {"Bs_tooth_L", 1.68}, {"Bs_yoke_L", 1.30}, {"Br_yoke_L", 1.01}});
        l["copper_loss"].update(Json{{"R_dc_per_phase_Ohm", 0.3}, {"R_ac_per_phase_Ohm", 0.31}, {"k_ac", 1.03},
                                     {"R_eff_per_phase_Ohm", 0.31}, {"parallel_paths", 1},
                                     {"avg_total_copper_loss_W", 46.5},
                                     {"per_phase_avg_copper_loss_W", {{"Phase A", 15.5}, {"Phase B", 15.5}, {"Phase C", 15.5}}}});
        l["core_loss_L"].update(core);
        l["magnet_loss_L"].update(Json{{"total_magnet_loss_W", 0.61}, {"magnet_mass_kg", 0.65}, {"electrical_freq_Hz", 50.0}});
        r["torque_speed_curve"]["simulation_parameters"] = {{"I_max", 20.0}, {"V_max", 173.2}, {"V_DC", 300.0},
                                                           {"R_phase", 0.3}, {"pole_pairs", 3}};
        r["efficiency_map"]["simulation_parameters"] = {
            {"I_max", 20.0}, {"speed_max_rpm", 4900.0}, {"n_max_rpm", 4900.0}, {"speed_steps", 50}, {"V_DC", 300.0},
            {"psi_pm_Wb", 0.093}, {"R_dc_Ohm", 0.3}, {"P_fw_rated_W", 5.0}, {"core_loss_enabled", true},
            {"magnet_loss_enabled", true}};
        return r;
    }
};

// "Generate Report" after the save dialog: the project data and the results read, the 18
// graphs redrawn, the five engine pictures (flux loop no load and on load, the model, the two
// flux-density plots of section 8), the winding diagram, the story, the file, the box.
void BM_PmsmReportFullRun(benchmark::State& state) {
    static PmFullRun motor;
    fs::current_path(motor.folder.dir);
    const UnhurriedCaptures captures;
    const reports::ReportImages images = captures.images();
    const std::string out = motor.folder.file("PMSM_report.pdf");
    BoxAnswer box;
    {
        QuietStdout quiet;
        for (auto _ : state) {
            const Json proj = motor.page->_get_project_data();
            const Json results = motor.page->_get_results_data();
            reports::pmsm::write_report(*motor.page, out, proj, results, images);
        }
    }
    report_figures(state, out, box);
    // What the report drew, counted once more outside the timing.
    QTemporaryDir tmp;
    reports::pmsm::Pictures pics;
    {
        QuietStdout quiet;
        pics = reports::pmsm::capture_pictures(*motor.page, motor.page->_get_project_data(), tmp.path().toStdString(),
                                               images);
    }
    const int engine = static_cast<int>(pics.flux_img_paths.size()) + (pics.geo_img_path ? 1 : 0) +
                       (pics.fd_s8_nl ? 1 : 0) + (pics.fd_s8_ol ? 1 : 0);
    state.counters["graphs"] = static_cast<double>(pics.img_paths.size());
    state.counters["engine_pictures"] = engine;
    if (pics.img_paths.size() != reports::pmsm::graph_list().size() || engine != 5)
        state.SkipWithError("the report left graphs or engine pictures out");
}
BENCHMARK(BM_PmsmReportFullRun)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

const fs::path kImData = checkout::test_data_dir() / "results" / "im";

// The engine's three-phase run of the 36-slot cage motor (200 slips, stored with its project
// data), the motor drawn by the builders as temp_wdg.FEM and its rated magnetising state
// (the run's peak magnetising current in phase A, half of it back in B and C) solved as
// temp_IM_rated.ans, in the working folder.
struct ImFullRun {
    Folder folder{"qvl_bench_im_report"};
    GraphsPage* page = nullptr;

    ImFullRun() {
        femm::set_endpoint_factory(&femm::make_engine_endpoint);
        fs::current_path(folder.dir);
        const Json design = infra::read_json(read_file(kImData / "im_3ph_real_project.json"));
        const std::string run_text = read_file(kImData / "im_3ph_real_run.json");
        const double i_peak = infra::read_json(run_text)["lm_saturation_map"]["I_m_rated_A_peak"].get<double>();
        im_bench::draw_bench_motor(design);
        {
            QuietStdout quiet;
            femm::openfemm(1);
            femm::opendocument("temp_wdg.FEM");
            modelprep::AddBoundaryCondition(design);
            femm::mi_setcurrent("Phase A", i_peak);
            femm::mi_setcurrent("Phase B", -0.5 * i_peak);
            femm::mi_setcurrent("Phase C", -0.5 * i_peak);
            femm::mi_saveas("temp_IM_rated.FEM");
            femm::mi_analyze(1);
            femm::closefemm();
        }
        if (!fs::exists(folder.dir / "temp_IM_rated.ans")) throw std::runtime_error("no temp_IM_rated.ans");
        write_file(folder.file("im_simulation_results.json"), run_text);
        write_file(folder.file("project_data.json"), infra::write_json(design, 4));
        page = shown_page(folder.dir);
    }
};

// The induction-motor branch of "Generate Report" after the save dialog: the seven graphs of
// the 200-point curve redrawn, the model, winding and rated flux-density pictures, sections
// 1 to 11, the file and the box.
void BM_ImReportFullRun(benchmark::State& state) {
    static ImFullRun motor;
    fs::current_path(motor.folder.dir);
    const UnhurriedCaptures captures;
    reports::ImageService& service = reports::report_images_service();
    const reports::ImageService before = service;
    service.images = captures.images();
    const std::string out = motor.folder.file("IM_report.pdf");
    BoxAnswer box;
    {
        QuietStdout quiet;
        for (auto _ : state) reports::im::_generate_im_pdf(*motor.page, out, false);
    }
    service = before;
    report_figures(state, out, box);
    const int pictures = captures.made->load() / static_cast<int>(state.iterations());
    state.counters["graphs"] = state.counters["pictures"] - pictures;
    state.counters["engine_and_winding_pictures"] = pictures;
    if (pictures != 3 || state.counters["graphs"] != reports::im::graph_list(false).size())
        state.SkipWithError("the report left graphs or pictures out");
}
BENCHMARK(BM_ImReportFullRun)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) { return run_app_benchmarks(argc, argv); }
