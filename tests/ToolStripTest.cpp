// SPDX-License-Identifier: MIT
// The tool buttons as a user meets them: a column that fills the strip,
// each button showing the picture of what it chooses, visited in order by
// the keyboard, and drawing what its picture shows. The buttons are the
// tool table's (drawing/Tool.h); what each should look like and do is said
// here.
#include "QtTestMain.h"
#include "drawing/Tool.h"
#include "platform/TBitBtn.h"
#include "support/WindowFixture.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <set>

namespace {

constexpr QRgb kFrame = qRgb(255, 0, 128), kWhite = qRgb(255, 255, 255), kBlack = qRgb(0, 0, 0);
// Paper no tool draws in, so a stroke of any tool's colour shows on it.
constexpr TColor kPaper = 0x3C5A1E;

QRgb Rgb(TColor c) { return qRgb(RedOf(c), GreenOf(c), BlueOf(c)); }

// The glyphs as the tool strip's design describes them, rows from the top.
// A colour: its 16 x 16 swatch in a frame of the transparent colour.
QImage Swatch(const std::vector<QRgb>& stripes) { // one colour, or two-pixel stripes
    QImage g(18, 18, QImage::Format_RGB32);
    g.fill(kFrame);
    for (int y = 1; y <= 16; ++y)
        for (int x = 1; x <= 16; ++x)
            g.setPixel(x, y, stripes[std::size_t(x - 1) / 2 % stripes.size()]);
    return g;
}

// A width: black rows on white, the transparent colour.
QImage Line(std::initializer_list<std::array<int, 4>> blocks) { // {x0, x1, y0, y1} inclusive
    QImage g(34, 18, QImage::Format_RGB32);
    g.fill(kWhite);
    for (const auto& [x0, x1, y0, y1] : blocks)
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                g.setPixel(x, y, kBlack);
    return g;
}

// What the button of `tool` must show: a swatch of its colour, a line of its
// width, the eight colour buttons' colours in stripes, or a line of changing
// thickness.
QImage GlyphFor(const Tool& tool) {
    using Kind = ToolChoice::Kind;
    const ToolChoice& c = tool.choice;
    switch (c.kind) {
    case Kind::Color: return Swatch({Rgb(c.color)});
    case Kind::Width: return Line({{0, 33, 8 - c.width / 2, 8 + c.width / 2}});
    case Kind::RandomColor: {
        std::vector<QRgb> colours;
        for (const Tool& other : kTools)
            if (other.choice.kind == Kind::Color)
                colours.push_back(Rgb(other.choice.color));
        return Swatch(colours);
    }
    case Kind::RandomWidth:
        return Line({{0, 33, 8, 8}, {1, 3, 6, 10}, {6, 15, 4, 12}, {19, 28, 5, 11}});
    }
    return {};
}

// A column of the picture, top down: its runs of one colour other than
// the paper, as (colour, first row, rows).
struct Run {
    QRgb colour;
    int top, rows;
};
std::vector<Run> RunsInColumn(const QImage& picture, int x) {
    std::vector<Run> runs;
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb p = picture.pixel(x, y);
        if (p == Rgb(kPaper))
            continue;
        if (!runs.empty() && runs.back().colour == p && runs.back().top + runs.back().rows == y)
            ++runs.back().rows;
        else
            runs.push_back({p, y, 1});
    }
    return runs;
}

} // namespace

class ToolStripTest : public QObject {
    Q_OBJECT

    WindowFixture w;

    TBitBtn* button(std::string_view name) const {
        return w.form().findChild<TBitBtn*>(FromUtf8(name));
    }

    static void addToolRows() {
        QTest::addColumn<int>("tool");
        for (std::size_t i = 0; i < std::size(kTools); ++i)
            QTest::newRow(std::string(kTools[i].button).c_str()) << int(i);
    }

  private slots:
    void init() { QVERIFY(w.open()); }
    void cleanup() { w.close(); }

    // The strip is the table's buttons and nothing else, a column along the
    // left edge of the client area, top to bottom, in which every point a
    // user may click is a button.
    void buttonsFillTheStrip() {
        QWidget* strip = w.find("Panel1");
        QVERIFY(strip);
        QCOMPARE(strip->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(strip->height(), w.client()->height());
        QCOMPARE(strip->width(), w.drawingArea().left());
        std::set<QString> inStrip, inTable;
        for (const TBitBtn* b : strip->findChildren<TBitBtn*>())
            inStrip.insert(b->objectName());
        for (const Tool& tool : kTools)
            inTable.insert(FromUtf8(tool.button));
        QCOMPARE(inStrip, inTable);
        for (int y = 0; y < strip->height(); ++y)
            for (const int x : {0, strip->width() / 2, strip->width() - 1}) {
                const auto* hit = qobject_cast<TBitBtn*>(strip->childAt(x, y));
                QVERIFY2(hit && hit->geometry().left() == 0 && hit->width() == strip->width(),
                         qPrintable(QString("no whole-width button at (%1, %2)").arg(x).arg(y)));
            }
    }

    // Each button: no caption and no state of its own; its picture, stored as
    // a 24-bit BMP, shows what it chooses, and stands on the button centred,
    // one to one, its transparent colour showing the face.
    void eachButtonShowsItsChoice_data() { addToolRows(); }
    void eachButtonShowsItsChoice() {
        QFETCH(int, tool);
        TBitBtn* b = button(kTools[tool].button);
        QVERIFY(b);
        QVERIFY(b->text().isEmpty());
        QVERIFY(!b->isCheckable()); // no button shows which choice is in force
        QCOMPARE(b->toolTip(), FromUtf8(kTools[tool].name));

        QFile file(b->glyph());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.mid(0, 2), QByteArray("BM"));
        QCOMPARE(int(bytes.at(28)), 24); // bits per pixel
        const QImage glyph = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(glyph, GlyphFor(kTools[tool]));

        const QString resource = b->glyph();
        b->setGlyph(QString());
        const QImage face = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
        b->setGlyph(resource);
        QImage expected = face;
        const QPoint at((b->width() - glyph.width()) / 2, (b->height() - glyph.height()) / 2);
        const QRgb clear = glyph.pixel(0, glyph.height() - 1);
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                if (glyph.pixel(x, y) != clear)
                    expected.setPixel(at + QPoint(x, y), glyph.pixel(x, y));
        QCOMPARE(b->grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
    }

    void aGlyphThatCannotBeLoadedSaysSo() {
        TBitBtn* b = button(kTools[0].button);
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(b->objectName() + ": cannot load the glyph"));
        b->setGlyph(":/glyphs/missing.bmp");
    }

    // Tab visits every button once, round and round: top to bottom, but for
    // the random width button, which follows width 1.
    void tabVisitsEveryButtonOnce() {
        QWidget* top = w.find("Panel1")->childAt(0, 0);
        top->setFocus();
        QStringList visited;
        do {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } while (QApplication::focusWidget() != top && visited.size() <= int(std::size(kTools)));
        QStringList onScreen;
        for (const Tool& tool : kTools)
            onScreen << FromUtf8(tool.button);
        std::sort(onScreen.begin(), onScreen.end(), [&](const QString& a, const QString& b) {
            return w.find(qPrintable(a))->y() < w.find(qPrintable(b))->y();
        });
        onScreen.move(onScreen.indexOf("BitBtn24"), onScreen.indexOf("BitBtn23") + 1);
        QCOMPARE(visited, onScreen);
    }

    // A click draws nothing, and the stroke after it is what the button's
    // picture shows: its colour, its width, or a new colour or width for
    // every segment. The choice shows from the segment after the click.
    void eachButtonDrawsItsChoice_data() { addToolRows(); }
    void eachButtonDrawsItsChoice() {
        QFETCH(int, tool);
        const ToolChoice& choice = kTools[tool].choice;
        // An ink and a width no button offers: what the click leaves alone shows.
        constexpr TColor kInk = 0x7A2D9C;
        constexpr int kWidth = 3;
        w.state().ChooseColor(kInk);
        w.state().ChooseWidth(kWidth);
        w.canvas().Fill(kPaper);
        const QImage paper = w.picture();
        w.click(std::string(kTools[tool].button).c_str());
        QCOMPARE(w.picture(), paper);
        QCOMPARE(w.state().Random.RandomState, 0u); // clicking draws no random value

        // Four level segments at y 60, 120, 180 and 240, joined by steps down
        // at the right and the left, after a first segment in the pen as it was.
        std::vector<QPoint> path = {{100, 60}, {101, 60}};
        for (int y = 60; y <= 240; y += 60) {
            const int from = y % 120 == 60 ? 101 : 400, to = 501 - from;
            if (y > 60)
                path.push_back({from, y});
            path.push_back({to, y});
        }
        w.drag(path);
        const std::vector<Run> segments = RunsInColumn(w.picture(), 250);
        QCOMPARE(segments.size(), std::size_t(4));

        std::set<QRgb> colours;
        std::set<int> widths;
        for (const Run& s : segments) {
            colours.insert(s.colour);
            widths.insert(s.rows);
            QVERIFY(s.rows >= 1 && s.rows <= 9);
        }
        using Kind = ToolChoice::Kind;
        switch (choice.kind) {
        case Kind::Color:
            QCOMPARE(colours, std::set<QRgb>{Rgb(choice.color)});
            QCOMPARE(widths, std::set<int>{kWidth});
            break;
        case Kind::Width:
            QCOMPARE(colours, std::set<QRgb>{Rgb(kInk)});
            QCOMPARE(widths, std::set<int>{choice.width});
            break;
        case Kind::RandomColor:
            QCOMPARE(colours.size(), std::size_t(4));
            QCOMPARE(widths, std::set<int>{kWidth});
            break;
        case Kind::RandomWidth:
            QCOMPARE(colours, std::set<QRgb>{Rgb(kInk)});
            QVERIFY(widths.size() > 1);
            break;
        }
    }

    // The choices together, as the tool strip's design has them.
    void effects_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<TColor>("color");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("randomColor");
        QTest::addColumn<bool>("randomWidth");
        // Each row starts from red, width 5, both random modes on.
        QTest::newRow("random colour keeps the colour")
            << QStringList{"BitBtn16", "BitBtn22"} << clBlack << 5 << true << true;
        QTest::newRow("random width keeps the width")
            << QStringList{"BitBtn26", "BitBtn24"} << clRed << 9 << true << true;
        QTest::newRow("random colour, then black")
            << QStringList{"BitBtn22", "BitBtn16"} << clBlack << 5 << false << true;
        QTest::newRow("random colour, then width 5")
            << QStringList{"BitBtn16", "BitBtn22", "BitBtn25"} << clBlack << 5 << true << false;
        QTest::newRow("random colour twice is no toggle")
            << QStringList{"BitBtn16", "BitBtn22", "BitBtn22"} << clBlack << 5 << true << true;
    }
    void effects() {
        QFETCH(QStringList, clicks);
        QFETCH(TColor, color);
        QFETCH(int, width);
        QFETCH(bool, randomColor);
        QFETCH(bool, randomWidth);
        DrawingState& state = w.state();
        state.CurrentColor = clRed, state.CurrentWidth = 5;
        state.RandomColorMode = state.RandomWidthMode = true;
        for (const QString& name : clicks)
            w.click(qPrintable(name));
        QCOMPARE(state.CurrentColor, color);
        QCOMPARE(state.CurrentWidth, width);
        QCOMPARE(state.RandomColorMode, randomColor);
        QCOMPARE(state.RandomWidthMode, randomWidth);
        QVERIFY(!state.Drawing);
        QCOMPARE(state.Random.RandomState, 0u); // buttons draw nothing
        QCOMPARE(w.picture(), w.blank());
    }

    void spaceAndEnterClickTheFocusedButton() {
        button("BitBtn17")->setFocus();
        QTest::keyClick(button("BitBtn17"), Qt::Key_Space);
        QCOMPARE(w.state().CurrentColor, clRed);
        button("BitBtn26")->setFocus();
        QTest::keyClick(button("BitBtn26"), Qt::Key_Return);
        QCOMPARE(w.state().CurrentWidth, 9);
        button("BitBtn21")->setFocus();
        QTest::keyClick(button("BitBtn21"), Qt::Key_Enter);
        QCOMPARE(w.state().CurrentColor, clBlue);
    }
};

PLUMERO_QTEST_MAIN(ToolStripTest)
#include "ToolStripTest.moc"
