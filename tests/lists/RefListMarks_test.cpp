// The reference list's marks: a definition or declaration a large database
// stores is marked after the row's unchanged text (a use, and a call, are
// not), and the delegate draws the mark in a colour that reads on a light and
// on a dark palette.
#include "ListsFixture.h"
#include "lists/CListLineDelegate.h"
#include "lists/CRefListModel.h"
#include "lists/CRefListView.h"

#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <memory>

namespace {

// Checks the marks of reference rows in two halves. The first writes references of known kinds to
// a temporary database, opens it again and reads each row's text, mark and strength through the
// model's roles. The second needs no database: it puts a mark into a plain item model, lets the
// delegate paint rows into an image and looks at the pixels right of the text. The two halves meet
// only in the delegate's role numbers, which the model answers and the delegate reads.
CRefEntry Ref(std::uint32_t line, std::uint8_t kind, std::uint8_t defKind)
{
    CRefEntry ref;
    ref.line = line;
    ref.kind = kind;
    ref.defKind = defKind;
    return ref;
}

/// A large database of one name, area, with a declaration, a definition, a call and a use.
std::unique_ptr<CLargeDatabase> KindsDatabase(const testutil::TempDir& dir)
{
    CLargeWriter writer;
    writer.AddFile("/src/area.c", 0, 0, nullptr, 0);
    const CRefEntry refs[] = {
        Ref(0, REF_DECLARATION, DK_FUNCTION), // the prototype
        Ref(4, REF_DEFINITION, DK_FUNCTION),
        Ref(9, REF_USE, DK_CALL_USE),         // a call: its byte marks the call, not a kind
        Ref(12, REF_USE, DK_NONE),
    };
    EXPECT_TRUE(writer.AddName("area", refs, std::size(refs)));
    return liststest::SavedLargeDatabase(dir, writer);
}

TEST(RefListMarks, StoredKindsAreMarkedAndTheTextStaysAsItIs)
{
    testutil::TempDir dir;
    const std::unique_ptr<CLargeDatabase> db = KindsDatabase(dir);
    ASSERT_TRUE(db);

    CRefListModel model;
    model.SetName(db.get(), 0);
    ASSERT_EQ(model.rowCount(), 4);
    struct Row {
        const char* text;
        const char* mark;
        bool strong;
    };
    const Row expected[] = {
        {"area.c : 1         ", "declaration (function)", false},
        {"area.c : 5         ", "definition (function)", true},
        {"area.c : 10        ", "", false},
        {"area.c : 13        ", "", false},
    };
    for (int j = 0; j < 4; ++j) {
        const QModelIndex index = model.index(j, 0);
        EXPECT_EQ(index.data().toString(), expected[j].text) << j;
        EXPECT_EQ(index.data(CListLineDelegate::MARK_ROLE).toString(), expected[j].mark) << j;
        EXPECT_EQ(index.data(CListLineDelegate::MARK_STRONG_ROLE).toBool(), expected[j].strong) << j;
    }
}

// Through the accessibility interface, as a screen reader reads it: the
// list's name and its caption as its label; each row as shown, its mark
// included, without the blanks that line up the columns.
TEST(RefListMarks, AScreenReaderHearsTheRowsWithTheirMarks)
{
    testutil::TempDir dir;
    const std::unique_ptr<CLargeDatabase> db = KindsDatabase(dir);
    ASSERT_TRUE(db);
    CRefListView view;
    view.resize(400, 300);
    view.show();
    view.SetCaption(QStringLiteral("References of area"));
    view.SetName(db.get(), 0);

    auto* list = view.findChild<QListView*>();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), "Reference list");
    EXPECT_EQ(iface->text(QAccessible::Description), "References of area");
    QAccessibleInterface* caption = QAccessible::queryAccessibleInterface(view.findChild<QLabel*>());
    ASSERT_NE(caption, nullptr);
    const auto labelled = caption->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled.front().first->object(), list) << "the caption is the list's label";

    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 4);
    const char* names[] = {"area.c : 1, declaration (function)", "area.c : 5, definition (function)", "area.c : 10",
                           "area.c : 13"};
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(table->cellAt(j, 0)->text(QAccessible::Name), names[j]) << j;
}

// Rows of files of the same base name say where each is: the folders that
// tell them apart, after the row's unchanged text (and after its mark).
TEST(RefListMarks, FilesOfOneBaseNameSayWhereTheyAre)
{
    testutil::TempDir dir;
    CLargeWriter writer;
    for (const char* file : {"/src/kernel/sched/core.c", "/src/mm/core.c", "/src/area.c"})
        writer.AddFile(file, 0, 0, nullptr, 0);
    CRefEntry refs[] = {Ref(4, REF_DEFINITION, DK_FUNCTION), Ref(9, REF_USE, DK_NONE), Ref(2, REF_USE, DK_NONE)};
    for (std::uint32_t f = 0; f < 3; ++f)
        refs[f].file = f;
    ASSERT_TRUE(writer.AddName("area", refs, std::size(refs)));
    const std::unique_ptr<CLargeDatabase> db = liststest::SavedLargeDatabase(dir, writer);
    ASSERT_TRUE(db);

    CRefListModel model;
    model.SetName(db.get(), 0);
    ASSERT_EQ(model.rowCount(), 3);
    struct Row {
        const char* text;
        const char* where;
        const char* heard;
    } expected[] = {
        {"core.c : 5         ", "sched/", "core.c : 5, definition (function), sched/"},
        {"core.c : 10        ", "mm/", "core.c : 10, mm/"},
        {"area.c : 3         ", "", "area.c : 3"},
    };
    for (int j = 0; j < 3; ++j) {
        const QModelIndex index = model.index(j, 0);
        EXPECT_EQ(index.data().toString(), expected[j].text) << j;
        EXPECT_EQ(index.data(CListLineDelegate::WHERE_ROLE).toString(), expected[j].where) << j;
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), expected[j].heard) << j;
    }
    // The same for the places a query found.
    QueryPlace place;
    place.file = 1;
    model.SetPlaces(db.get(), {place}, false);
    EXPECT_EQ(model.index(0, 0).data(CListLineDelegate::WHERE_ROLE).toString(), "mm/");
}

// A query's rows line their functions up one blank after the widest place,
// wherever in the list it stands (a short name's late line, a long name's
// early one), and each row's text is the place and its function.
TEST(RefListMarks, FunctionsLineUpAfterTheWidestPlace)
{
    testutil::TempDir dir;
    CLargeWriter writer;
    writer.AddFile("/src/a.c", 0, 0, nullptr, 0);
    writer.AddFile("/src/longer_name.c", 0, 0, nullptr, 0);
    const CRefEntry refs[] = {Ref(3, REF_USE, DK_NONE)};
    ASSERT_TRUE(writer.AddName("f", refs, std::size(refs)));
    const std::unique_ptr<CLargeDatabase> db = liststest::SavedLargeDatabase(dir, writer);
    ASSERT_TRUE(db);
    auto at = [](std::uint32_t file, std::uint64_t line, std::string_view function) {
        QueryPlace place;
        place.file = file;
        place.line = line;
        place.function = function;
        return place;
    };
    struct Case {
        std::vector<QueryPlace> places;
        std::vector<std::string> placeTexts;
        std::size_t widest; ///< the length of the widest place text
    };
    const Case cases[] = {
        {{at(0, 4, "g"), at(0, 123455, "h"), at(1, 8, "k")}, {"a.c : 5", "a.c : 123456", "longer_name.c : 9"}, 17},
        {{at(1, 99999, "k"), at(0, 1, "g"), at(1, 2, "m")}, {"longer_name.c : 100000", "a.c : 2", "longer_name.c : 3"}, 22},
        {{at(0, 1234567, "g"), at(1, 2, "m")}, {"a.c : 1234568", "longer_name.c : 3"}, 17},
    };
    CRefListModel model;
    for (const Case& c : cases) {
        model.SetPlaces(db.get(), c.places, true);
        ASSERT_EQ(model.rowCount(), static_cast<int>(c.places.size()));
        for (std::size_t j = 0; j < c.places.size(); ++j) {
            const std::string& place = c.placeTexts[j];
            const std::string row = place + std::string(c.widest + 1 - place.size(), ' ') + std::string(c.places[j].function);
            EXPECT_EQ(model.index(static_cast<int>(j), 0).data().toString().toStdString(), row) << j;
        }
    }
}

// Several occurrences on one line: each row says which of them it is, and a
// row alone on its line says nothing; one row per reference stays.
TEST(RefListMarks, RowsOfOneLineSayWhichOccurrenceEachIs)
{
    testutil::TempDir dir;
    CLargeWriter writer;
    writer.AddFile("/src/ctype.c", 0, 0, nullptr, 0);
    const CRefEntry refs[] = {Ref(3, REF_USE, DK_NONE), Ref(24, REF_USE, DK_NONE), Ref(24, REF_USE, DK_NONE),
                              Ref(24, REF_USE, DK_NONE), Ref(30, REF_USE, DK_NONE)};
    ASSERT_TRUE(writer.AddName("isalpha", refs, std::size(refs)));
    const std::unique_ptr<CLargeDatabase> db = liststest::SavedLargeDatabase(dir, writer);
    ASSERT_TRUE(db);
    CRefListModel model;
    model.SetName(db.get(), 0);
    ASSERT_EQ(model.rowCount(), 5);
    const char* occurrence[] = {"", "1 of 3", "2 of 3", "3 of 3", ""};
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(model.index(j, 0).data(CListLineDelegate::OCCURRENCE_ROLE).toString(), occurrence[j]) << j;
    EXPECT_EQ(model.index(2, 0).data().toString(), "ctype.c : 25        ") << "the row's text stays";
    EXPECT_EQ(model.index(2, 0).data(Qt::AccessibleTextRole).toString(), "ctype.c : 25, 2 of 3");
}

/// Relative luminance difference of two colours, 0 .. 1.
double Contrast(const QColor& a, const QColor& b)
{
    // The weights add up to 1, so the result stays within 0 .. 1. They are applied to the stored
    // channel values without undoing gamma; a grey of 30 gives 30 / 255, about 0.12.
    auto luma = [](const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
    return std::abs(luma(a) - luma(b));
}

TEST(RefListMarks, TheMarkIsDrawnAfterTheTextOnLightAndDarkPalettes)
{
    QStandardItemModel model;
    auto* item = new QStandardItem(QStringLiteral("a.c : 5"));
    item->setData(QStringLiteral("definition (function)"), CListLineDelegate::MARK_ROLE);
    model.appendRow(item);
    model.appendRow(new QStandardItem(QStringLiteral("a.c : 9")));
    auto* elsewhere = new QStandardItem(QStringLiteral("a.c : 5")); // a namesake's row: where it is, no mark
    elsewhere->setData(QStringLiteral("mm/"), CListLineDelegate::WHERE_ROLE);
    model.appendRow(elsewhere);

    CListLineDelegate delegate(true, nullptr);
    const QFont font(QStringLiteral("Monospace"), 10);
    delegate.SetFont(&font);
    const QFontMetrics metrics(font);
    const int textRight = CListLineDelegate::TEXT_INDENT + metrics.horizontalAdvance(QStringLiteral("a.c : 5"));

    struct Scheme {
        const char* name;
        QColor text, base;
    };
    for (const Scheme& scheme : {Scheme{"light", Qt::black, Qt::white}, Scheme{"dark", QColor(230, 230, 230), QColor(30, 30, 30)}}) {
        QPalette palette;
        palette.setColor(QPalette::Active, QPalette::Text, scheme.text);
        palette.setColor(QPalette::Active, QPalette::Base, scheme.base);
        // What the mark's pixels look like: the colours right of the text, in each row.
        auto markPixels = [&](int row) {
            QImage image(400, metrics.height(), QImage::Format_RGB32);
            image.fill(Qt::magenta);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, image.width(), image.height());
            option.palette = palette;
            delegate.paint(&painter, option, model.index(row, 0));
            painter.end();
            std::vector<QColor> inked;
            for (int y = 0; y < image.height(); ++y)
                for (int x = textRight + 1; x < image.width(); ++x)
                    if (image.pixelColor(x, y) != scheme.base)
                        inked.push_back(image.pixelColor(x, y));
            return inked;
        };
        const std::vector<QColor> marked = markPixels(0);
        ASSERT_FALSE(marked.empty()) << scheme.name << ": the mark is drawn";
        EXPECT_TRUE(markPixels(1).empty()) << scheme.name << ": a use has no mark";
        const std::vector<QColor> where = markPixels(2);
        EXPECT_TRUE(!where.empty() && std::all_of(where.begin(), where.end(), [&](const QColor& c) { return c != scheme.text; }))
            << scheme.name << ": where the file is, dimmed";
        const QColor mark = CListLineDelegate::MarkColour(scheme.text, scheme.base);
        EXPECT_TRUE(std::any_of(marked.begin(), marked.end(), [&](const QColor& c) { return c == mark; }))
            << scheme.name << ": in the mark's colour";
        EXPECT_NE(mark, scheme.text) << scheme.name << ": told apart from the text";
        EXPECT_GT(Contrast(mark, scheme.base), 0.4) << scheme.name << ": readable on the background";
    }
}

} // namespace
