// make_manual README OUTPUT TITLE SECTION...: the user manual, an HTML page made
// from the README's sections of those titles (level-2 headings, with everything
// under them), in the order given. Run at build time. A section that is missing
// fails the build rather than leaving a hole in the manual.

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstdio>

namespace {

constexpr int BodyPointSize = 11;

// The text of the level-2 section `title`, its heading included; empty if none.
QString section(const QString& markdown, const QString& title)
{
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    QStringList taken;
    bool inside = false;
    bool inCode = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("```")))
            inCode = !inCode;
        const bool heading = !inCode && line.startsWith(QLatin1String("## "));
        if (heading)
            inside = line.mid(3).trimmed() == title;
        if (inside)
            taken << line;
    }
    return taken.join(QLatin1Char('\n'));
}

// Qt writes every font family in quotes, and a quoted generic family such as
// 'monospace' names a font no system has: a browser then shows code in the body's
// font. Each generic family is written unquoted, after a real font that has every
// glyph the manual uses. The page loads nothing: no remote font, no script.
QString withBrowserFonts(QString html)
{
    struct Family {
        const char* generic;
        const char* preferred;
    };
    static const Family families[] = {
        {"monospace", "DejaVu Sans Mono"},
        {"sans-serif", "DejaVu Sans"},
    };
    for (const Family& family : families) {
        html.replace(QStringLiteral("font-family:'%1'").arg(QLatin1String(family.generic)),
                     QStringLiteral("font-family:'%1', %2")
                         .arg(QLatin1String(family.preferred), QLatin1String(family.generic)));
    }
    // Code blocks come as one <pre> a line: one grey band holds them together.
    html.replace(QStringLiteral("</style>"),
                 QStringLiteral("pre { font-family: 'DejaVu Sans Mono', monospace; "
                                "background: #f2f2f2; padding: 0 4px; }\n</style>"));
    return html;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 5) {
        std::fputs("usage: make_manual README OUTPUT TITLE SECTION...\n", stderr);
        return 2;
    }
    // Fonts are needed to lay out the text, a display is not.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    QFile readme(QString::fromLocal8Bit(argv[1]));
    if (!readme.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make_manual: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString markdown = QString::fromUtf8(readme.readAll());
    const QString title = QString::fromUtf8(argv[3]);

    QString manual = QStringLiteral("# ") + title + QStringLiteral("\n\n");
    for (int i = 4; i < argc; ++i) {
        const QString wanted = QString::fromUtf8(argv[i]);
        const QString text = section(markdown, wanted);
        if (text.isEmpty()) {
            std::fprintf(stderr, "make_manual: the README has no section \"%s\"\n", argv[i]);
            return 1;
        }
        manual += text + QStringLiteral("\n\n");
    }

    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("sans-serif"), BodyPointSize));
    document.setMarkdown(manual);
    document.setMetaInformation(QTextDocument::DocumentTitle, title);

    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(withBrowserFonts(document.toHtml()).toUtf8()) < 0) {
        std::fprintf(stderr, "make_manual: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
