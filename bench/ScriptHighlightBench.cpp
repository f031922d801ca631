// Colouring a whole script: the highlighter over a 10 000-line document, with
// the program's own name tables and with tables grown to the full size of the
// built-in and member tables (names made up), to show the cost per line does
// not grow with the number of names. Target: 10 000 lines within 100 ms.
#include "script/ui/Highlighter.h"

#include <QGuiApplication>
#include <QSyntaxHighlighter>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
void EnsureHighlightBenchApplication()
{
    static std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) {
        static int argc = 1;
        static char name[] = "highlight_bench";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
}

QString HighlightBenchScript(int lines)
{
    static const char* const kLines[] = {
        "image a = new(image, 512, 512);",
        "for (i = 0; i < 10; i++) { a = a + abs(iradius - 3.5) * pi; }",
        "m = a.mean(); // the mean of the image",
        "s = \"text with // inside\" + \"more\";",
        "/* a block comment",
        "   that ends here */ if (m > 2) print(m);",
        "QString q; complexnumber z = cmplx(1, 2); z->modulus();",
        "\t\twhile (x < 100) x = sqrt(x + 1);",
    };
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QLatin1String(kLines[i % 8]) + QLatin1Char('\n');
    return text;
}

TScriptNameTables FullSizeHighlightTables()
{
    TScriptNameTables t = ScriptNameTables();
    for (int i = t.builtins.size(); i < 490; ++i)
        t.builtins << QStringLiteral("builtin%1").arg(i);
    for (int i = 0; i < 515; ++i)
        t.imageMembers << QStringLiteral("member%1").arg(i);
    return t;
}

// The toolkit's own cost: one format over each line and nothing else.
class TPlainLineHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;
protected:
    void highlightBlock(const QString& text) override { setFormat(0, int(text.size()), QTextCharFormat()); }
};

void BM_HighlightScriptToolkitFloor(benchmark::State& state)
{
    EnsureHighlightBenchApplication();
    QTextDocument doc;
    doc.setPlainText(HighlightBenchScript(int(state.range(0))));
    TPlainLineHighlighter h(&doc);
    for (auto _ : state)
        h.rehighlight();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RunHighlight(benchmark::State& state, const TScriptNameTables& tables)
{
    EnsureHighlightBenchApplication();
    QTextDocument doc;
    doc.setPlainText(HighlightBenchScript(int(state.range(0))));
    Highlighter h(&doc, tables);
    for (auto _ : state)
        h.rehighlight();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HighlightScript(benchmark::State& state) { RunHighlight(state, ScriptNameTables()); }
void BM_HighlightScriptFullTables(benchmark::State& state) { RunHighlight(state, FullSizeHighlightTables()); }
} // namespace

BENCHMARK(BM_HighlightScriptToolkitFloor)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightScript)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightScriptFullTables)->Arg(10000)->Unit(benchmark::kMillisecond);
