// The window's sound panel: checking the entries, asking where to save, writing the WAV
// file, and playing the last one.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <cmath>
#include <stdexcept>

#include "app/nvh/nvh_results_window.hpp"
#include "app/nvh/record_values.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/nvh/motor_sound.hpp"

#if QVL_HAS_MULTIMEDIA
#include <QAudioOutput>
#include <QMediaPlayer>
#endif

namespace nvh {

namespace {

// The field's number as the sound synthesis takes it, a blank one the default its
// placeholder names; the message names the field by its label.
double field_number(const QLineEdit* field, const inputs::Field& rule) {
    // Wraps the text in a one-key record, the form inputs::required() takes, so the rule decides
    // what the text means.
    return inputs::required(Json{{rule.key, field->text().toStdString()}}, rule);
}

// A blank constant speed is the dataset's own.
double constant_speed(const QLineEdit* field, const Json& record) {
    const Json text{{inputs::sound::constant_speed.key, field->text().toStdString()}};
    if (!inputs::read(text, inputs::sound::constant_speed).blank)
        return field_number(field, inputs::sound::constant_speed);
    const double rpm = number_or(record, "rpm", 3000.0);
    // The record's speed, or 3000 when it has none, did not pass through the field's own check, so
    // the range is tested here. The exception ends up in the input message of _generate_audio().
    if (const auto why = inputs::range_refusal(inputs::sound::constant_speed, rpm)) throw std::invalid_argument(*why);
    return rpm;
}

}  // namespace

void NVHResultsWindow::_generate_audio(const QString& mode) {
    // Kept by value: the dialogs below run their own event loops, and the sound must come from the
    // dataset that was selected when the button was pressed.
    const Json record = _current();
    if (record.empty()) {
        QMessageBox::warning(this, QStringLiteral("NVH"), QStringLiteral("No NVH dataset selected."));
        return;
    }
    if (!options_.NVH_PMSM || !options_.NVH_PMSM->synthesize_motor_audio) {
        QMessageBox::critical(this, QStringLiteral("NVH"), QStringLiteral("NVH_PMSM module not available."));
        return;
    }
    double duration = 0, speed = 0;
    QString name;
    // The entries are read before the save dialog opens, so a bad one stops the job before a file
    // is asked for. Any mode other than "constant" is treated as a run-up from 0 to the top speed.
    try {
        duration = field_number(duration_le, inputs::sound::duration);
        if (mode == QLatin1String("constant")) {
            speed = constant_speed(const_rpm_le, record);
            name = QString::fromStdString("motor_sound_constant_" + infra::format_fixed(speed, 0) + "rpm.wav");
        } else {
            speed = field_number(max_rpm_le, inputs::sound::sweep_speed);
            name = QString::fromStdString("motor_sound_accel_0-" + infra::format_fixed(speed, 0) + "rpm.wav");
        }
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral("Input Error"),
                             QStringLiteral("Invalid input:\n") + QString::fromStdString(e.what()));
        return;
    }

    // A bare proposed name: the dialog opens in the working folder.
    QFileDialog dialog(this, QStringLiteral("Save Motor Sound"), QDir::currentPath(), QStringLiteral("WAV audio (*.wav)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no suffix of its own.
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty()) return;

    try {
        // speed is the constant or the top speed, depending on mode, and fills both speed
        // arguments. encodeName() turns the path into the bytes the file system uses; decodeName()
        // below reverses that for the path that comes back.
        const std::string written = options_.NVH_PMSM->synthesize_motor_audio(
            record, QFile::encodeName(path).toStdString(), mode.toStdString(), speed, speed, duration);
        // Reached only when the synthesis did not throw, so after a failure the previous file
        // stays the one to play.
        _last_wav = QFile::decodeName(QByteArray::fromStdString(written));
        if (play_btn) play_btn->setEnabled(true);
        QMessageBox::information(this, QStringLiteral("Audio Generated"),
                                 QStringLiteral("Synthetic motor noise written to:\n") + *_last_wav);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Audio Error"),
                              QStringLiteral("Failed to generate audio:\n") + QString::fromStdString(e.what()));
    }
}

void NVHResultsWindow::_play_last() {
    // The run-time option and the build switch below must both allow playback; without either, a
    // press does nothing.
    if (!options_.has_multimedia || !_last_wav || _last_wav->isEmpty()) return;
#if QVL_HAS_MULTIMEDIA
    try {
        // Each press adds a player of its own; earlier ones play on.
        _player = new QMediaPlayer(this);
        // Player and output are children of the window and are deleted with it. In Qt 6 a player
        // is silent until it is given an output.
        _audio_out = new QAudioOutput(this);
        _player->setAudioOutput(_audio_out);
        // fromLocalFile() escapes characters such as # that would otherwise be read as part of the
        // URL syntax.
        _player->setSource(QUrl::fromLocalFile(*_last_wav));
        _audio_out->setVolume(0.5f);
        _player->play();
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral("Playback"),
                             QStringLiteral("Could not play file:\n") + QString::fromStdString(e.what()));
    }
#endif
}

}  // namespace nvh
