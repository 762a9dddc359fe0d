/*
 * Each query runs one command-line tool to its end and picks what it needs out of the printed
 * text, so nothing is kept between calls. A failed run raises no error: run_tool gives back a text
 * in angle brackets, which pdf_info passes on unchanged and in which pdf_pages finds no page
 * count. The list makers work line by line and skip lines that lack the expected fields.
 */
#pragma once
// Reads back the PDFs the reports write with poppler's tools (pdfinfo, pdftotext, pdffonts,
// pdfimages), as a reader of the file would see it.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace test_support {

inline QString run_tool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    // waitForFinished also returns false when the tool could not be started, so a missing program
    // ends up in the failure text instead of looking like empty output.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdf_info(const QString& pdf) { return run_tool(QStringLiteral("pdfinfo"), {pdf}); }

inline int pdf_pages(const QString& pdf) {
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(pdf_info(pdf));
    // -1 sets a missing page count apart from a real one.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of the pages (all when first is 0), with every run of blanks made one blank; in
// the physical layout, so a table row reads as one line.
inline QString pdf_text(const QString& pdf, int first = 0, int last = 0) {
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-layout")};
    // The two limits are independent: first = 3 alone reads from page 3 to the end, and a single
    // page needs both, as in (pdf, 2, 2).
    if (first > 0) args << QStringLiteral("-f") << QString::number(first);
    if (last > 0) args << QStringLiteral("-l") << QString::number(last);
    args << pdf << QStringLiteral("-");
    QString text = run_tool(QStringLiteral("pdftotext"), args);
    // Line breaks are left out of the class, so rows stay on separate lines.
    text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return text;
}

struct PdfWord {
    int page;
    double x_min, y_min, x_max, y_max;
    QString text;
};

inline std::vector<PdfWord> pdf_words(const QString& pdf) {
    const QString html = run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<PdfWord> out;
    int page = 0;
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (const QString& line : html.split(QLatin1Char('\n'))) {
        // The page tag comes before its words, so the count goes up first and the words of the
        // first page get 1.
        if (line.contains(QStringLiteral("<page "))) ++page;
        const auto m = word.match(line);
        if (m.hasMatch())
            out.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                           m.captured(4).toDouble(), m.captured(5)});
    }
    return out;
}

struct PdfFont {
    QString name, type;
    bool embedded, unicode;
};

inline std::vector<PdfFont> pdf_fonts(const QString& pdf) {
    std::vector<PdfFont> out;
    const QStringList lines = run_tool(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'));
    // The first two lines are the column titles and the rule under them.
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (f.size() < 6) continue;
        // name type... encoding emb sub uni object ID
        const int n = static_cast<int>(f.size());
        QString name = f[0];
        // An embedded subset carries a six-letter tag: "ABCDEF+Foo" becomes "Foo".
        name.remove(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")));
        out.push_back({name, f[1], f[n - 5] == QLatin1String("yes"), f[n - 3] == QLatin1String("yes")});
    }
    return out;
}

struct PdfImage {
    int page, width, height;
};

inline std::vector<PdfImage> pdf_images(const QString& pdf) {
    std::vector<PdfImage> out;
    const QStringList lines = run_tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(QLatin1Char('\n'));
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // Soft masks have rows of their own with another type, so a picture with transparency
        // counts once.
        if (f.size() < 5 || f[2] != QLatin1String("image")) continue;
        out.push_back({f[0].toInt(), f[3].toInt(), f[4].toInt()});
    }
    return out;
}

}  // namespace test_support
