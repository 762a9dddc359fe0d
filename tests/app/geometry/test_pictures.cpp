// The picture pane: which files a configuration shows, and the texts for pictures that
// are missing, unreadable or not defined.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <map>

#include "app/shell/main_window.hpp"
#include "page_fixture.hpp"

using namespace geom_test;

namespace {

// The position in this list sets each file's test colour, and the shipped pictures are checked
// against the same names.
const std::vector<std::string> kFiles = {"IRStator.jpeg", "ORStator.jpeg", "CFIMStator.jpeg", "IRSPM.jpeg",
                                         "FlatIPM.jpeg",  "VIPM.jpeg",     "Spoke.jpeg",      "ORSPM.jpeg",
                                         "IRIMRotor.jpeg", "ORIMRotor.jpeg", "SynRM.jpeg",    "SRM.jpeg"};

// JPEG is lossy and the page scales the picture, so a channel may be off by up to 15.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 &&
           std::abs(a.blue() - b.blue()) < 16;
}

// Without a picture this returns an invalid colour, which reads as 0, 0, 0. Each test colour has
// one channel near 230, so a missing picture cannot pass for a right one.
QColor centre_colour(const QLabel* l) {
    const QPixmap pm = l->pixmap();
    if (pm.isNull()) return {};
    const QImage img = pm.toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

class Pictures : public PageTest {
protected:
    // The base set-up comes first, because the folder is made below the directory it provides.
    void SetUp() override {
        PageTest::SetUp();
        folder = QString::fromStdString((dir / "Images" / "Page2").string());
        QDir().mkpath(folder);
        // One solid colour per file, so the centre pixel names the file shown.
        for (std::size_t i = 0; i < kFiles.size(); ++i) {
            // Twelve files at steps of 30 degrees use the hues 0 to 330 without a repeat.
            // Neighbours differ by about 99 in one channel, far more than the 15 that near() lets
            // through; a thirteenth file would come round to the first colour again.
            const QColor c = QColor::fromHsv(int(i) * 30, 220, 230);
            QImage img(80, 60, QImage::Format_RGB32);
            img.fill(c);
            ASSERT_TRUE(img.save(QDir(folder).filePath(QString::fromStdString(kFiles[i])), "JPG", 95));
            colour[kFiles[i]] = c;
        }
        // The labels need real sizes from a layout, since the pictures are scaled to them.
        page->show();
    }
    QString folder;
    std::map<std::string, QColor> colour;
};

}  // namespace

TEST_F(Pictures, EachConfigurationShowsItsFiles) {
    struct Case {
        Json config;
        const char* stator;  // or the whole machine
        const char* rotor;   // null: the rotor label is hidden
    };
    // For an outer rotor PMSM the type text is not used, as the row "anything" shows. The ceiling
    // fan motor differs from the other outer rotor induction motors only in its stator picture.
    // SynRM, PMaSynRM and SRM have one picture of the whole machine, shown in the stator label.
    const std::vector<Case> cases = {
        {config("PMSM", "Inner Rotor", "SPM"), "IRStator.jpeg", "IRSPM.jpeg"},
        {config("PMSM", "Inner Rotor", "Flat IPM"), "IRStator.jpeg", "FlatIPM.jpeg"},
        {config("PMSM", "Inner Rotor", "V IPM"), "IRStator.jpeg", "VIPM.jpeg"},
        {config("PMSM", "Inner Rotor", "Spoke Motor"), "IRStator.jpeg", "Spoke.jpeg"},
        {config("SRM", "Inner Rotor", "Inner rotor SRM"), "SRM.jpeg", nullptr},
        {config("PMSM", "Outer Rotor", "Outer Rotor PMSM"), "ORStator.jpeg", "ORSPM.jpeg"},
        {config("PMSM", "Outer Rotor", "anything"), "ORStator.jpeg", "ORSPM.jpeg"},
        {config("Three phase Induction motor", "Inner Rotor", "3 Phase Induction motor"), "IRStator.jpeg",
         "IRIMRotor.jpeg"},
        {config("SynRM", "Inner Rotor", "SynRM: 'U' shaped rotor"), "SynRM.jpeg", nullptr},
        {config("Three phase Induction motor", "Outer Rotor", "Outer rotor 3 phase Induction motor"),
         "ORStator.jpeg", "ORIMRotor.jpeg"},
        {config("Single phase Induction motor", "Inner Rotor", "Single phase Induction motor"), "IRStator.jpeg",
         "IRIMRotor.jpeg"},
        {config("PMaSynRM", "Inner Rotor", "PmaSynRM: 'U' shaped rotor"), "SynRM.jpeg", nullptr},
        {config("Single phase Induction motor", "Outer Rotor", "Outer Rotor Induction motor (PSC)"),
         "ORStator.jpeg", "ORIMRotor.jpeg"},
        {config("SRM", "Outer Rotor", "Outer rotor SRM"), "SRM.jpeg", nullptr},
        {config("Single phase Induction motor", "Outer Rotor", "Ceiling fan stator Induction motor (PSC)"),
         "CFIMStator.jpeg", "ORIMRotor.jpeg"},
    };
    // All cases run on one page, with the whole-machine rows spread among the others, so a rotor
    // label hidden by SRM must come back for the outer rotor PMSM after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.dump());
        update(c.config);
        EXPECT_FALSE(page->stator_image_label->isHidden());
        EXPECT_TRUE(near(centre_colour(page->stator_image_label), colour.at(c.stator)));
        if (!c.rotor) {
            EXPECT_TRUE(page->rotor_image_label->isHidden());
            continue;
        }
        EXPECT_FALSE(page->rotor_image_label->isHidden());
        EXPECT_TRUE(near(centre_colour(page->rotor_image_label), colour.at(c.rotor)));
        // Scaled into the label, the aspect ratio kept.
        const QSize shown = page->rotor_image_label->pixmap().size();
        EXPECT_LE(shown.width(), page->rotor_image_label->width());
        EXPECT_LE(shown.height(), page->rotor_image_label->height());
        // The files are 80 x 60. Sizes are rounded to whole pixels, so the ratio is only near
        // 1.333.
        EXPECT_NEAR(double(shown.width()) / shown.height(), 80.0 / 60.0, 0.05);
    }
}

TEST_F(Pictures, MissingUnreadableAndUndefinedPicturesReadAsTexts) {
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath("SRM.jpeg")));
    update(config("SRM", "Outer Rotor", "Outer rotor SRM"));
    EXPECT_EQ(page->stator_image_label->text(), "Motor Image\n(SRM.jpeg)\nNot available yet");
    // The text must replace the picture, not sit beside one left from an earlier configuration.
    EXPECT_TRUE(page->stator_image_label->pixmap().isNull());

    // Emptied but still present: the file is found and cannot be decoded, which gives a different
    // text from a file that is missing.
    QFile empty(QDir(folder).filePath("IRSPM.jpeg"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
    empty.close();
    update(config("PMSM", "Inner Rotor", "SPM"));
    EXPECT_EQ(page->rotor_image_label->text(), "Rotor Image\n(IRSPM.jpeg)\nFailed to load");
    // One bad picture does not affect the other label.
    EXPECT_TRUE(near(centre_colour(page->stator_image_label), colour.at("IRStator.jpeg")));

    update(Json::object());
    EXPECT_EQ(page->stator_image_label->text(), "Stator Image\nNo image available");
    EXPECT_EQ(page->rotor_image_label->text(), "Rotor Image\nNo image available");
    EXPECT_TRUE(page->stator_image_label->pixmap().isNull());

    // The stator picture follows from the inner rotor alone, so an unknown family still gets one.
    // The rotor picture needs a known family.
    update(config("Brushless DC", "Inner Rotor", "SPM"));
    EXPECT_TRUE(near(centre_colour(page->stator_image_label), colour.at("IRStator.jpeg")));
    EXPECT_EQ(page->rotor_image_label->text(), "Rotor Image\nNo image available");
}

// The pictures that ship beside the program: every name the page asks for is there and
// loads.
TEST(ShippedPictures, EveryFileNameIsAReadableJpeg) {
    // The resource folder is a process-wide setting that another test may have changed, so it is
    // reset before the shipped pictures are looked up.
    materials::set_resource_folder({});
    for (const auto& name : kFiles) {
        const QString path = QString::fromStdString(materials::resource_path("Images", "Page2", name));
        QImage img;
        EXPECT_TRUE(img.load(path, "JPG")) << path.toStdString();
        // 300 is also the least height of the picture labels.
        EXPECT_GE(img.height(), 300) << name;
    }
}

// The main window updates page 2 before it shows it: the picture must fit the label it
// gets on screen all the same.
TEST(ShippedPictures, FitTheirLabelsOnTheFirstShow) {
    materials::set_resource_folder({});
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QCoreApplication::processEvents();
    auto* page = dynamic_cast<GeometryPage*>(window.geometry_page);
    ASSERT_NE(page, nullptr);
    // The page prints while it updates, so the output is captured to keep it out of the test log.
    testing::internal::CaptureStdout();
    window.show_page2();
    testing::internal::GetCapturedStdout();
    // Lets the page change and its layout finish, so that the label sizes read below are the ones
    // on screen.
    QCoreApplication::processEvents();
    for (QLabel* l : {page->stator_image_label, page->rotor_image_label}) {
        ASSERT_FALSE(l->pixmap().isNull());
        EXPECT_LE(l->pixmap().height(), l->height());
        EXPECT_LE(l->pixmap().width(), l->width());
        // The upper limits alone would accept a picture scaled to a tiny label before the layout
        // ran; this rules that out.
        EXPECT_GE(l->pixmap().height(), 300);
    }
}
