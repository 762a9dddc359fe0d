// The picture frames and DXF prompts follow the theme, both when the page is built and
// when the user switches it.
#include <QApplication>
#include <QImage>

#include <fstream>

#include "app/shell/theme.hpp"
#include "core/infra/core_config.hpp"
#include "page_fixture.hpp"
#include "support/painted_contrast.hpp"

using namespace geom_test;

namespace {

class ThemeFrames : public PageTest {
protected:
    void SetUp() override {
        settings = std::filesystem::temp_directory_path() / ("qvl-geom-theme-" + std::to_string(::getpid()));
        core_config::detail::override_settings_path(settings.string());
        switch_to("light");
        PageTest::SetUp();
    }
    void TearDown() override {
        PageTest::TearDown();
        switch_to("light");
        core_config::detail::override_settings_path(std::nullopt);
        std::error_code ec;
        std::filesystem::remove(settings, ec);
    }
    // What the Display menu does: save the theme, then apply it to the application.
    static void switch_to(const std::string& mode) {
        theme::set_theme(mode);
        theme::apply_theme(qApp, mode);
    }
    // Lightness of what the label paints just inside its border.
    static int inner_lightness(QLabel* label) {
        const QImage shot = label->grab().toImage();
        return shot.pixelColor(4, 4).lightness();
    }
    std::filesystem::path settings;
};

TEST_F(ThemeFrames, PictureFramesFollowEverySwitch) {
    page->resize(1000, 700);
    update(config("PMSM", "Inner Rotor", "SPM"));
    for (QLabel* l : {page->stator_image_label, page->rotor_image_label}) EXPECT_GT(inner_lightness(l), 200);

    switch_to("dark");
    for (QLabel* l : {page->stator_image_label, page->rotor_image_label}) EXPECT_LT(inner_lightness(l), 80);

    switch_to("light");
    for (QLabel* l : {page->stator_image_label, page->rotor_image_label}) EXPECT_GT(inner_lightness(l), 200);

    switch_to("dark");
    GeometryPage built_dark;
    EXPECT_LT(inner_lightness(built_dark.stator_image_label), 80);
}

TEST_F(ThemeFrames, DxfPromptsReadableInEitherTheme) {
    auto prompts = [&] { return page->findChildren<QLabel*>(QStringLiteral("dxf_prompt_label")); };
    // The largest lightness step between the prompt's text and the window behind it.
    auto contrast = [](QLabel* l) {
        return test_support::largest_lightness_step(l->grab().toImage(),
                                                    l->palette().color(QPalette::Window).lightness());
    };
    update(config("SynRM", "Inner Rotor", "SynRM"));
    flush_deletes();
    ASSERT_EQ(prompts().size(), 2);
    for (const char* mode : {"dark", "light", "dark"}) {
        SCOPED_TRACE(mode);
        switch_to(mode);
        ASSERT_EQ(prompts().size(), 2);
        for (QLabel* l : prompts()) EXPECT_GT(contrast(l), 90);
    }
    update(config("SRM", "Inner Rotor", "SRM"));  // built while dark
    flush_deletes();
    ASSERT_EQ(prompts().size(), 2);
    for (QLabel* l : prompts()) EXPECT_GT(contrast(l), 90);
}

}  // namespace
