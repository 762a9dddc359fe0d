#pragma once
// The NVH results window: per dataset (no-load, on-load) the radial force-density map and
// the force spectrum in two tabs, and a panel that writes motor sound as WAV files and
// plays the last one. It only reads the records it is given; it writes nothing but the
// sound files the user asks for. Top-level whatever its parent; deleted when closed.
//
//   datasets  an ordered map from title to NVH record; entries that are not maps, carry a
//             non-empty "error" or lack a non-empty "magnitude_Pa" list are left out.
//   options   whether playback exists and the synthesis to use (null: refused with
//             "NVH_PMSM module not available."); by default the build's.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/nvh/nvh_window_registry.hpp"
#include "core/infra/json/json.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
#if QVL_HAS_MULTIMEDIA
class QAudioOutput;
class QMediaPlayer;
#endif

namespace plot {
class Figure;
}

namespace nvh {

inline constexpr bool _HAS_MULTIMEDIA = QVL_HAS_MULTIMEDIA;

// What the window needs of the NVH analysis: the sound synthesis (nvh, out_path, mode,
// target_rpm, max_rpm, duration) -> the path written.
struct NvhSound {
    std::function<std::string(const Json& nvh, const std::string& out_path, const std::string& mode, double target_rpm,
                              double max_rpm, double duration)>
        synthesize_motor_audio;
};
std::shared_ptr<const NvhSound> build_nvh_sound();

struct NvhWindowOptions {
    bool has_multimedia = _HAS_MULTIMEDIA;
    std::shared_ptr<const NvhSound> NVH_PMSM = build_nvh_sound();
};

// One figure of width × height inches at dpi, shown at that natural size and growing with
// its place in the layout.
class _Canvas : public QWidget {
public:
    explicit _Canvas(QWidget* parent = nullptr, double width = 8, double height = 5, double dpi = 100);
    ~_Canvas() override;
    QSize sizeHint() const override;
    std::unique_ptr<plot::Figure> fig;

private:
    QSize natural_;
};

class NVHResultsWindow : public QWidget, public NvhDatasetsView {
public:
    explicit NVHResultsWindow(const Json& datasets, QWidget* parent = nullptr, NvhWindowOptions options = {});

    // The datasets of a later run in place of the shown ones (same filter); the box keeps
    // the title it showed when the new datasets have it.
    void set_datasets(const Json& datasets) override;

    // The record of the dataset the box shows, or an empty map.
    Json _current() const;
    void _redraw();
    void _plot_force_map(const Json& nvh);
    void _plot_spectrum(const Json& nvh);
    // mode "constant" or anything else for the run-up.
    void _generate_audio(const QString& mode);
    void _play_last();

    Json datasets;
    std::optional<QString> _last_wav;
    QComboBox* dataset_combo = nullptr;
    QLabel* info_label = nullptr;
    QTabWidget* tabs = nullptr;
    _Canvas* force_canvas = nullptr;
    _Canvas* spec_canvas = nullptr;
    QLineEdit* const_rpm_le = nullptr;
    QLineEdit* max_rpm_le = nullptr;
    QLineEdit* duration_le = nullptr;
    QPushButton* const_btn = nullptr;
    QPushButton* accel_btn = nullptr;
    QPushButton* play_btn = nullptr;  // null without multimedia
#if QVL_HAS_MULTIMEDIA
    QPointer<QMediaPlayer> _player;
    QPointer<QAudioOutput> _audio_out;
#endif

private:
    NvhWindowOptions options_;
};

// Makes NVHResultsWindow the simulation and graphs pages' NVH window (start-up).
void install_nvh_window();

}  // namespace nvh
