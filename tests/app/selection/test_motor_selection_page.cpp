/*
 * Checks the page where a motor is chosen, the widget that draws its picture, and the lookup of
 * resource files. Family and rotor arrangement together decide the list of motor types, and the
 * three texts select the picture. A user's pick may first ask about values that would be lost,
 * while restoring or resetting must stay silent. Picture tests point the process-wide resource
 * base at a temporary folder of solid colours, then compare pixels of the rendered widget. That
 * base has to be set before the page or window is built.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/selection/motor_selection_page.hpp"
#include "app/selection/pixmap_widget.hpp"
#include "app/selection/resource_path.hpp"
#include "app/shell/main_window.hpp"
#include "../shell/message_boxes.hpp"

namespace {

QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Chooses an entry the way a user does: by picking it in the open list.
void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    // findText gives -1 for an entry that is not offered. The assertion leaves only this helper,
    // so the calling test carries on with the old choice and its own checks fail too.
    ASSERT_GE(i, 0) << text.toStdString();
    // Choosing the entry that is already current emits no change signal, so it triggers no refill
    // and no question.
    box->setCurrentIndex(i);
}

// Compares channel by channel; the default tolerance absorbs small shifts from JPEG compression
// and scaling.
bool near(QColor a, QColor b, int tol = 12) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

// A resource folder whose twelve pictures are each one solid, distinct colour.
class ResourceFolder {
public:
    ResourceFolder() {
        QDir(dir.path()).mkpath("Images/Page1");
        int i = 0;
        for (const auto& [key, file] : MotorSelectionPage::figure_map()) {
            // Several topologies may share one picture, and the first one met fixes its colour.
            // Counting only new files keeps the hues evenly spaced.
            if (colours.count(file)) continue;
            // Twelve files use hues 0 to 319 in steps of 29, so none wraps round onto another.
            // Alternating brightness separates neighbours further, well beyond the tolerance of
            // near().
            const QColor c = QColor::fromHsv((i * 29) % 360, 255, i % 2 ? 160 : 255);
            ++i;
            QImage img(64, 48, QImage::Format_RGB32);
            img.fill(c);
            // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
            // cannot be used in a constructor.
            EXPECT_TRUE(img.save(picture(file), "JPG", 100));
            colours[file] = c;
        }
        set_resource_base(dir.path());
    }
    // The temporary folder is deleted right after this body, when dir is destroyed, so the global
    // base must stop pointing at it first.
    ~ResourceFolder() { set_resource_base(QString()); }
    QString picture(const QString& file) const { return dir.filePath("Images/Page1/" + file); }

    QTemporaryDir dir;
    // Expected colour by file name, filled while the pictures are written.
    std::map<QString, QColor> colours;
};

// Reads the size from the grabbed image, not the widget, so it also finds the middle on a scaled
// display. The picture is centred, so this pixel lies inside it whatever its proportions.
QColor centre_colour(PixmapWidget* w) {
    const QImage img = w->grab().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

}  // namespace

TEST(MotorSelectionPage, StartsOnInnerRotorSpmWithItsFourTypes) {
    MotorSelectionPage page;
    const Json v = page.get_values();
    // Compares the whole object, so an extra or missing key fails as well as a wrong default.
    EXPECT_EQ(v, Json::parse(R"({"Mot_Family":"PMSM","Inner_Outer":"Inner Rotor",
                                 "Motor_Type":"SPM","Rated_Speed":"","Pfw":""})"));
    EXPECT_EQ(items(page.motor_type), (QStringList{"SPM", "Flat IPM", "V IPM", "Spoke Motor"}));
    EXPECT_EQ(items(page.motor_family),
              (QStringList{"PMSM", "Three phase Induction motor", "Single phase Induction motor",
                           "SynRM", "PMaSynRM", "SRM"}));
    EXPECT_TRUE(page.rotor_type->isEnabled());
    EXPECT_TRUE(page.motor_type->isEnabled());
    EXPECT_EQ(page.splitter->sizes().size(), 2);
}

// A caption with a buddy shows "&" as a shortcut underline, so "Friction & Windage"
// read "Friction _Windage" on screen.
TEST(MotorSelectionPage, FormCaptionsShowTheirAmpersands) {
    MotorSelectionPage page;
    auto* form = page.findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    QStringList captions;
    // The fields have different widget types, and a braced list needs a single element type, hence
    // the casts.
    for (QWidget* field : {static_cast<QWidget*>(page.motor_family), static_cast<QWidget*>(page.rotor_type),
                           static_cast<QWidget*>(page.motor_type), static_cast<QWidget*>(page.speed_input),
                           static_cast<QWidget*>(page.pfw_input)}) {
        auto* label = qobject_cast<QLabel*>(form->labelForField(field));
        ASSERT_NE(label, nullptr);
        captions << label->text();
        // Only a caption containing an ampersand must give up its buddy; the others are free to
        // keep one for keyboard focus.
        if (label->text().contains('&')) {
            EXPECT_EQ(label->buddy(), nullptr) << label->text().toStdString();
        }
    }
    EXPECT_EQ(captions, (QStringList{"Motor Family:", "Inner / Outer Rotor:", "Motor Type:", "Rated Speed (RPM):",
                                     "Friction & Windage (W):"}));
}

// Each row gives the picks, the types then offered, whether the boxes stay usable, and the rotor
// text finally shown. The last two rows pick the outer rotor but must end on the inner one.
TEST(MotorSelectionPage, FamilyAndArrangementRefillTheTypeList) {
    struct Case {
        QString family, rotor;
        QStringList types;
        bool rotor_enabled;
        QString rotor_shown;
    };
    const Case cases[] = {
        {"PMSM", "Outer Rotor", {"Outer Rotor PMSM"}, true, "Outer Rotor"},
        {"Three phase Induction motor", "Inner Rotor", {"3 Phase Induction motor"}, true, "Inner Rotor"},
        {"Three phase Induction motor", "Outer Rotor", {"Outer rotor 3 phase Induction motor"}, true, "Outer Rotor"},
        {"Single phase Induction motor", "Inner Rotor", {"Single phase Induction motor"}, true, "Inner Rotor"},
        {"Single phase Induction motor", "Outer Rotor",
         {"Outer Rotor Induction motor (PSC)", "Ceiling fan stator Induction motor (PSC)"}, true, "Outer Rotor"},
        {"SRM", "Inner Rotor", {"Inner rotor SRM"}, true, "Inner Rotor"},
        {"SRM", "Outer Rotor", {"Outer rotor SRM"}, true, "Outer Rotor"},
        {"SynRM", "Outer Rotor", {"SynRM: 'U' shaped rotor"}, false, "Inner Rotor"},
        {"PMaSynRM", "Outer Rotor", {"PmaSynRM: 'U' shaped rotor"}, false, "Inner Rotor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.family + " / " + c.rotor).toStdString());
        MotorSelectionPage page;
        // Created after the page, so signals sent during construction are not counted.
        QSignalSpy spy(&page, &MotorSelectionPage::pmsm_only_changed);
        // The rotor goes first because SynRM and PMaSynRM disable that box; this way the family
        // change has to override an outer rotor already chosen.
        choose(page.rotor_type, c.rotor);
        choose(page.motor_family, c.family);
        EXPECT_EQ(items(page.motor_type), c.types);
        EXPECT_EQ(page.motor_type->currentIndex(), 0);
        EXPECT_EQ(page.rotor_type->currentText(), c.rotor_shown);
        EXPECT_EQ(page.rotor_type->isEnabled(), c.rotor_enabled);
        EXPECT_EQ(page.motor_type->isEnabled(), c.rotor_enabled);
        // At least one rather than exactly one: picking "Inner Rotor" on a new page changes
        // nothing and sends no signal, while "Outer Rotor" can add one before the family's.
        ASSERT_GE(spy.count(), 1);
        for (const auto& args : spy) EXPECT_TRUE(args.at(0).toBool());
    }
}

TEST(MotorSelectionPage, ReluctanceFamilyFromOuterRotorAndBackAgain) {
    MotorSelectionPage page;
    choose(page.rotor_type, "Outer Rotor");
    choose(page.motor_family, "SynRM");
    EXPECT_EQ(items(page.motor_type), QStringList{"SynRM: 'U' shaped rotor"});
    EXPECT_EQ(page.rotor_type->currentText(), "Inner Rotor");
    EXPECT_FALSE(page.rotor_type->isEnabled());
    EXPECT_FALSE(page.motor_type->isEnabled());

    choose(page.motor_family, "PMSM");
    EXPECT_TRUE(page.rotor_type->isEnabled());
    EXPECT_TRUE(page.motor_type->isEnabled());
    // The outer rotor chosen before SynRM is not remembered; the forced inner rotor stays and
    // decides the type list.
    EXPECT_EQ(page.rotor_type->currentText(), "Inner Rotor");
    EXPECT_EQ(items(page.motor_type), (QStringList{"SPM", "Flat IPM", "V IPM", "Spoke Motor"}));
    EXPECT_EQ(page.motor_type->currentText(), "SPM");
}

// With something to lose, each pick of the user's asks once, with the identity it leads to;
// the refills a pick sets off, a restore and a new project ask nothing.
TEST(MotorSelectionPage, EveryPickAsksOnceAndNothingElseAsks) {
    MotorSelectionPage page;
    std::vector<Json> asked;
    // Reporting a value that would be lost is what makes the page ask. The hook also records the
    // identity it was given, so the number of entries is the number of questions prepared.
    page.values_lost_on_change = [&](const Json& identity) {
        asked.push_back(identity);
        return MotorSelectionPage::LostValues{{"NumSlots"}, {}};
    };
    const auto id = [](const char* family, const char* rotor, const char* type) {
        return Json{{"Mot_Family", family}, {"Inner_Outer", rotor}, {"Motor_Type", type}};
    };
    // The rows form a chain: each starts from the state the previous Yes left behind. The box is
    // stored as a pointer to member, so the table can name it without a page object.
    const struct {
        QComboBox* MotorSelectionPage::*box;
        const char* pick;
        Json identity;
        QString family, rotor, type;  // shown after Yes
    } picks[] = {
        {&MotorSelectionPage::motor_type, "V IPM", id("PMSM", "Inner Rotor", "V IPM"), "PMSM", "Inner Rotor", "V IPM"},
        {&MotorSelectionPage::rotor_type, "Outer Rotor", id("PMSM", "Outer Rotor", "Outer Rotor PMSM"), "PMSM",
         "Outer Rotor", "Outer Rotor PMSM"},
        // The family forces the inner rotor: one question, the refill's own change asks nothing.
        {&MotorSelectionPage::motor_family, "SynRM", id("SynRM", "Inner Rotor", "SynRM: 'U' shaped rotor"), "SynRM",
         "Inner Rotor", "SynRM: 'U' shaped rotor"},
        {&MotorSelectionPage::motor_family, "Single phase Induction motor",
         id("Single phase Induction motor", "Inner Rotor", "Single phase Induction motor"),
         "Single phase Induction motor", "Inner Rotor", "Single phase Induction motor"},
    };
    for (const auto& p : picks) {
        SCOPED_TRACE(p.pick);
        QComboBox* box = page.*p.box;
        const Json before = page.get_values();
        // Cancel comes first and must leave the page as it was, so the same pick is a real change
        // again for Yes.
        for (auto answer : {QMessageBox::Cancel, QMessageBox::Yes}) {
            asked.clear();
            // Armed before the pick, because the message box opens inside choose() and has to be
            // answered while that call is still running.
            auto closed = close_next_box(answer);
            choose(box, p.pick);
            // Has a value only if a box really appeared and was closed; without this a missing
            // question could pass as a cancelled one.
            ASSERT_TRUE(closed->has_value());
            ASSERT_EQ(asked.size(), 1u);
            // The question already carries the settled result, including the refilled type: an
            // outer rotor pick asks with "Outer Rotor PMSM", not the old "V IPM".
            EXPECT_EQ(asked[0], p.identity);
            if (answer == QMessageBox::Cancel) {
                // Cancel must bring back the type list's selection too, not just the box that was
                // touched.
                EXPECT_EQ(page.get_values(), before);
                continue;
            }
            EXPECT_EQ(page.motor_family->currentText(), p.family);
            EXPECT_EQ(page.rotor_type->currentText(), p.rotor);
            EXPECT_EQ(page.motor_type->currentText(), p.type);
        }
    }
    // The hook is still installed and would report a loss, so an empty list proves that restore
    // and reset do not go through the asking path.
    asked.clear();
    page.restore_values(Json::parse(R"({"Mot_Family":"PMSM","Inner_Outer":"Outer Rotor"})"));
    page.reset_values();
    page.restore_values(Json::parse(R"({"Mot_Family":"PMSM","Inner_Outer":"Inner Rotor","Motor_Type":"Flat IPM"})"));
    EXPECT_TRUE(asked.empty());
    // The restored texts are the agreed ones: a cancelled pick goes back to them.
    auto closed = close_next_box(QMessageBox::Cancel);
    choose(page.motor_type, "V IPM");
    ASSERT_TRUE(closed->has_value());
    EXPECT_EQ(page.motor_type->currentText(), "Flat IPM");
}

TEST(MotorSelectionPage, TypedTextsComeBackUnchanged) {
    MotorSelectionPage page;
    page.show();
    // Real key presses would be stopped by a validator or input mask, so this shows that spaces
    // and letters get through and are not trimmed.
    QTest::keyClicks(page.speed_input, "  1500 ");
    QTest::keyClicks(page.pfw_input, " twelve");
    const Json v = page.get_values();
    EXPECT_EQ(v["Rated_Speed"], "  1500 ");
    EXPECT_EQ(v["Pfw"], " twelve");
}

TEST(MotorSelectionPage, RestoreRefillsOnceAndReconnectsOnEveryPath) {
    MotorSelectionPage page;
    QSignalSpy spy(&page, &MotorSelectionPage::pmsm_only_changed);
    page.restore_values(Json::parse(R"({"Mot_Family":"SynRM","Inner_Outer":"Outer Rotor",
        "Motor_Type":"SynRM: 'U' shaped rotor","Rated_Speed":"3000","Pfw":" 7"})"));
    // The saved data contradicts itself, SynRM with an outer rotor. It is settled in one refill
    // with a single signal at the end, not one signal per box.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(page.rotor_type->currentText(), "Inner Rotor");
    EXPECT_FALSE(page.rotor_type->isEnabled());
    EXPECT_EQ(items(page.motor_type), QStringList{"SynRM: 'U' shaped rotor"});
    EXPECT_EQ(page.speed_input->text(), "3000");
    EXPECT_EQ(page.pfw_input->text(), " 7");

    // A saved type that the refilled list does not offer leaves its first item.
    page.restore_values(Json::parse(R"({"Mot_Family":"PMSM","Motor_Type":"Nope"})"));
    EXPECT_EQ(page.motor_type->currentText(), "SPM");
    // The second set of data has no Rated_Speed, and a missing key leaves its field alone.
    EXPECT_EQ(page.speed_input->text(), "3000");

    // A stored value that is no text fails naming its key, whichever key it is.
    const std::vector<std::pair<const char*, std::string>> wrong = {
        {R"({"Mot_Family":5})", "Mot_Family in the project data is a number, not a text"},
        {R"({"Inner_Outer":null})", "Inner_Outer in the project data is null, not a text"},
        {R"({"Motor_Type":["SPM"]})", "Motor_Type in the project data is a list, not a text"},
        {R"({"Rated_Speed":3000})", "Rated_Speed in the project data is a number, not a text"},
        {R"({"Mot_Family":"PMSM","Pfw":{"W":7}})", "Pfw in the project data is an object, not a text"},
    };
    for (const auto& [data, message] : wrong) {
        try {
            page.restore_values(Json::parse(data));
            // Reached only when restore_values accepted the wrong type without throwing.
            ADD_FAILURE() << "restored " << data;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    // Discards signals from the restores above. The one signal expected next shows that the
    // handlers were reconnected exactly once, even after five restores that threw.
    spy.clear();
    choose(page.motor_family, "SRM");
    EXPECT_EQ(items(page.motor_type), QStringList{"Inner rotor SRM"});
    EXPECT_EQ(spy.count(), 1);
}

TEST(MotorSelectionPage, ResetSelectsFirstEntriesAndEmptiesTheFields) {
    MotorSelectionPage page;
    // The family, rotor and both texts are moved off their defaults, so the reset has something to
    // undo in each.
    choose(page.motor_family, "SRM");
    choose(page.rotor_type, "Outer Rotor");
    page.speed_input->setText("100");
    page.pfw_input->setText("2");
    page.reset_values();
    EXPECT_EQ(page.motor_family->currentText(), "PMSM");
    EXPECT_EQ(page.rotor_type->currentText(), "Inner Rotor");
    EXPECT_EQ(page.motor_type->currentText(), "SPM");
    EXPECT_TRUE(page.speed_input->text().isEmpty());
    EXPECT_TRUE(page.pfw_input->text().isEmpty());
    // Handlers stay connected.
    choose(page.rotor_type, "Outer Rotor");
    // The type list refills only if the rotor handler still works after the reset.
    EXPECT_EQ(items(page.motor_type), QStringList{"Outer Rotor PMSM"});
}

TEST(MotorSelectionPage, EveryTopologyShowsItsOwnPicture) {
    ResourceFolder res;
    MotorSelectionPage page;
    page.resize(1000, 700);
    page.show();
    // The widget needs its final size before it is grabbed, which is settled once the window is
    // exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (const auto& [key, file] : MotorSelectionPage::figure_map()) {
        const auto& [family, rotor, type] = key;
        SCOPED_TRACE((family + " / " + rotor + " / " + type).toStdString());
        // The page is reused, so the rotor box may still be disabled by the previous family and is
        // skipped then. It is picked again after the family, since a family change can force the
        // inner rotor; the type comes last because both refill its list.
        if (page.rotor_type->isEnabled()) choose(page.rotor_type, rotor);
        choose(page.motor_family, family);
        choose(page.rotor_type, rotor);
        choose(page.motor_type, type);
        const QColor got = centre_colour(page.pixmap_widget);
        EXPECT_TRUE(near(got, res.colours.at(file))) << got.name().toStdString() << " for " << file.toStdString();
    }
}

TEST(MotorSelectionPage, MissingPictureShowsTheEmptyStateUntilAnotherTopology) {
    ResourceFolder res;
    // Removed before the page exists, so the picture cannot have been loaded earlier.
    ASSERT_TRUE(QFile::remove(res.picture("V IPM.jpg")));
    MotorSelectionPage page;
    QPalette pal = page.pixmap_widget->palette();
    // Two distinct colours for two palette roles: the pixel counts below then tell which role the
    // empty-state text is drawn with.
    pal.setColor(QPalette::Text, QColor(255, 0, 0));
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    page.pixmap_widget->setPalette(pal);
    page.resize(1000, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    choose(page.motor_type, "V IPM");
    const QImage img = page.pixmap_widget->grab().toImage();
    int text_pixels = 0, window_text_pixels = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Adds 1 for each matching pixel. The wider tolerance of 40 also counts pixels
            // slightly blended at the edges of letters.
            text_pixels += near(img.pixelColor(x, y), QColor(255, 0, 0), 40);
            window_text_pixels += near(img.pixelColor(x, y), QColor(0, 0, 255), 40);
        }
    // More than a handful of red pixels means that readable text was drawn, whatever the font.
    EXPECT_GT(text_pixels, 20);
    EXPECT_EQ(window_text_pixels, 0);

    choose(page.motor_type, "Flat IPM");
    // The empty state must not stick: the next topology with a file shows its picture again.
    EXPECT_TRUE(near(centre_colour(page.pixmap_widget), res.colours.at("Flat IPM.jpg")));
}

TEST(PixmapWidget, PictureIsScaledCentredAndKeepsItsProportions) {
    struct Case {
        QSize picture, widget;
        QRect covered;  // where the picture lands
    };
    // The smaller of the two scale factors wins and the spare space is halved. A 200x100 picture
    // in 1000x700 grows by 5, not 7, to 1000x500 with 100 above it. One spare pixel is not split,
    // so 101 wide leaves x at 0. A 100x200 picture in 300x100 shrinks to 50x100 with (300 - 50) /
    // 2 = 125 on the left.
    const Case cases[] = {
        {{200, 100}, {1000, 700}, QRect(0, 100, 1000, 500)},
        {{100, 100}, {101, 100}, QRect(0, 0, 100, 100)},
        {{100, 200}, {300, 100}, QRect(125, 0, 50, 100)},
    };
    const QColor green(0, 200, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget.width());
        PixmapWidget w;
        QPalette pal = w.palette();
        // A known background, so that pixels beside the picture can be told from the green ones.
        pal.setColor(QPalette::Window, Qt::white);
        w.setPalette(pal);
        w.resize(c.widget);
        QPixmap pm(c.picture);
        pm.fill(green);
        w.setPixmap(pm);
        const QImage img = w.grab().toImage();
        // The coordinates below assume that one image pixel is one widget pixel.
        ASSERT_EQ(img.size(), c.widget);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // Shrinks the expected area by a pixel, and the next line widens it by one. Pixels
                // on the border belong to neither, as smooth scaling may blend them.
                const bool inside = c.covered.adjusted(1, 1, -1, -1).contains(x, y);
                const bool outside = !c.covered.adjusted(-1, -1, 1, 1).contains(x, y);
                if (inside) {
                    // Fatal on purpose: the first wrong pixel ends the test, where a misplaced
                    // picture could otherwise report up to 700,000 of them.
                    ASSERT_TRUE(near(img.pixelColor(x, y), green)) << x << "," << y;
                }
                if (outside) {
                    ASSERT_TRUE(near(img.pixelColor(x, y), Qt::white)) << x << "," << y;
                }
            }
    }
}

TEST(PixmapWidget, NullPictureOrClearShowsTheEmptyStateAndSizeHintIsFixed) {
    PixmapWidget w;
    w.resize(300, 200);
    // The widget's look before any picture is set serves as the reference for both ways of having
    // none.
    const QImage empty = w.grab().toImage();
    w.setPixmap(QPixmap());
    EXPECT_EQ(w.grab().toImage(), empty);
    QPixmap big(4000, 3000);
    big.fill(Qt::red);
    w.setPixmap(big);
    // Proves that the picture was drawn, so the final comparison shows that clear() really removed
    // it.
    EXPECT_NE(w.grab().toImage(), empty);
    // The hint ignores the 4000x3000 picture, which keeps a large file from pushing the
    // surrounding layout wider.
    EXPECT_EQ(w.sizeHint(), QSize(800, 600));
    w.clear();
    EXPECT_EQ(w.grab().toImage(), empty);
}

TEST(PixmapWidget, HugePictureDoesNotGrowTheMainWindow) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("Images/Page1");
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    ASSERT_TRUE(big.save(dir.filePath("Images/Page1/IR SPM.jpg"), "JPG"));
    // Set before the window is built, because the start topology loads its picture then.
    set_resource_base(dir.path());
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Gives late layout requests time to run, since growth could show up only after the window is
    // first exposed.
    QTest::qWait(20);
    EXPECT_EQ(w.size(), QSize(1000, 700));
    set_resource_base(QString());
}

TEST(ResourcePath, JoinsPartsOntoTheProgramFolderWithoutLooking) {
    const QString base = QCoreApplication::applicationDirPath();
    EXPECT_EQ(resource_path(), base);
    EXPECT_EQ(resource_path({"icon.ico"}), base + "/icon.ico");
    // The missing file still yields a full path; whether it exists is left to the caller.
    EXPECT_EQ(resource_path({"Images", "Page1", "missing.jpg"}), base + "/Images/Page1/missing.jpg");
    // These two do check the disk: the icon and the pictures must have been placed beside the test
    // program.
    EXPECT_TRUE(QFile::exists(resource_path({"icon.ico"})));
    EXPECT_TRUE(QFile::exists(resource_path({"Images", "Page1", "IR SPM.jpg"})));
}
