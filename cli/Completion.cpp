#include "Completion.h"

#include "JsonOutput.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace kx::cli {

namespace {
const char* const LineOptions =
    "--port=@ports --settings= --line=@lines --reply-timeout= --trace --trace-file=*";

QString Expanded(const char* options, const char* command)
{
    QString text = QString::fromLatin1(options);
    QString line = QString::fromLatin1(LineOptions);
    if (qstrcmp(command, "scan") == 0)
        line.replace(QStringLiteral("@lines"), QStringLiteral("@scanlines"));
    text.replace(QRegularExpression(QStringLiteral("\\bLINE\\b")), line);
    return text.simplified();
}
}  // namespace

const std::vector<CompletionRow>& CompletionRows()
{
    static const std::vector<CompletionRow> rows = {
        {"ports", "", "", ""},
        {"compose", "", "", "--rtu --user-cmd="},
        {"send", "", "", "LINE"},
        {"monitor", "", "", "--address= --cycles= LINE"},
        {"params", "", "", "--address= --timeout= LINE"},
        {"set", "", "", "--address= --timeout= LINE"},
        {"scan", "", "", "--range= LINE"},
        {"set-line", "", "", "--address= --new-address= --new-line=@lines --sync LINE"},
        {"upload", "", "", "--address= --out=*.par --timeout= LINE"},
        {"download", "", "*.par", "--address= --broadcast --yes --timeout= LINE"},
        {"par", "show", "*.par", ""},
        {"par", "diff", "*.par", "LINE"},
        {"menu", "read", "", "--address= --out=*.m$s LINE"},
        {"menu", "write", "*.m$s", "--address= LINE"},
        {"menu", "show", "*.m$s", ""},
        {"menu", "set", "", "--address= --level=@levels --hide=@hides LINE"},
        {"ramp", "read", "", "--address= --out=*.r$s --timeout= LINE"},
        {"ramp", "write", "*.r$s", "--address= --timeout= LINE"},
        {"ramp", "show", "*.r$s", ""},
        {"ramp", "plot", "*.r$s", "--out=*.png --width= --height="},
        {"record", "", "", "--address= --period= --samples= --out=*.rec LINE"},
        {"rec", "export", "*.rec", "--out=*.csv"},
        {"rec", "plot", "*.rec", "--out=*.png --from= --count="},
        {"fw", "info", "*.kxf", "--code= --code-fd="},
        {"fw", "update", "*.kxf", "--address= --code= --code-fd= LINE"},
        {"serve", "", "", "--listen= --allow-writes --max-clients= --idle-timeout= --probe-interval= --cache-ms= "
                          "--poll= --mqtt= --mqtt-ca=* --mqtt-user= --mqtt-password-file=* --mqtt-prefix= "
                          "--mqtt-period= --mqtt-writes --ha-discovery --ha-discovery-remove --poll-addresses= LINE"},
    };
    return rows;
}

void PrintCompletionData(FILE* out)
{
    std::fprintf(out, "global\t--json --help --version\n");
    for (const CompletionRow& r : CompletionRows()) {
        const QStringList args = *r.action ? QStringList{QString::fromLatin1(r.action)} : QStringList{};
        const bool json = JsonOffered(QString::fromLatin1(r.command), args);
        std::fprintf(out, "action\t%s\t%s\t%s\t%s\t%s\n", r.command, *r.action ? r.action : "-", json ? "json" : "-",
                     *r.files ? r.files : "-", qPrintable((Expanded(r.options, r.command) + QStringLiteral(" --help")).simplified()));
    }
    std::fprintf(out, "list\tlines\t9600-7E1-ASCII|9600-8N1-RTU|19200-8N1-RTU|38400-8N1-RTU|4800-7E1-ASCII|2400-7E1-ASCII\n");
    std::fprintf(out, "list\tscanlines\t*-***-*|*-8N1-*|*-7E1-ASCII|9600-7E1-ASCII|9600-8N1-RTU|38400-8N1-RTU\n");
    std::fprintf(out, "list\tlevels\tOperation|Regulation|Initial setting\n");
    std::fprintf(out, "list\thides\tHide|Show\n");
}

}  // namespace kx::cli
