#include "ReportCommand.h"

#include "CentralReport.h"
#include "Files.h"
#include "ReportAccess.h"
#include "ReportCsv.h"
#include "ReportDocument.h"
#include "ReportEvents.h"
#include "ReportRenderer.h"

#include <sys/stat.h>

#include <optional>
#include <ostream>
#include <string_view>

namespace ostrel::report {
namespace {

constexpr std::string_view kUsage =
    "Usage: ostrel-report [--printer NAME | --user NAME | --all] [--period NAME]\n"
    "                     [--format html|xml|csv] [-o FILE]\n"
    "                     [--central [--server NAME|all] [--database CONNINFO]]\n"
    "Writes a report of the recorded print jobs: by default the machine-wide\n"
    "report of today, as HTML, to standard output.\n"
    "  --printer NAME   the report of one monitored printer\n"
    "  --user NAME      the report of one user\n"
    "  --all            the machine-wide report (the default)\n"
    "  --period NAME    one of: Today (the default), Yesterday, This week,\n"
    "                   Last week, This month, Last month, This quarter,\n"
    "                   Last quarter, This semester, Last semester,\n"
    "                   This year, Last year\n"
    "  --format FORMAT  html (rendered through the report's stylesheet, the\n"
    "                   default), xml (the report document) or csv\n"
    "  -o FILE          write the report to FILE instead of standard output\n"
    "  --central        the jobs of every print server, from the central\n"
    "                   database (registry value CentralDatabase); a printer\n"
    "                   name alone means that name on every server, and the\n"
    "                   dates and times are those of this machine's zone\n"
    "  --server NAME    with --central: one server by its display name, or\n"
    "                   all (the default)\n"
    "  --database CONNINFO\n"
    "                   with --central: a libpq connection string in place of\n"
    "                   CentralDatabase, for the reader role (the password goes\n"
    "                   in a passfile or service file, never here)\n";

enum class Format { Html, Xml, Csv };

struct Options {
    ReportRequest request{{ReportKind::Aggregated, {}, false}, "Today"};
    Format format = Format::Html;
    std::optional<std::string> output;
    bool help = false;
    bool central = false;
    ServerChoice server;
    std::optional<std::string> database;
};

// Whether a connection string carries a password, which would be on show
// in the process list.
bool HoldsPassword(std::string_view conninfo)
{
    std::string lower(conninfo);
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (std::size_t at = lower.find("password"); at != std::string::npos; at = lower.find("password", at + 1)) {
        const std::size_t next = lower.find_first_not_of(" \t", at + 8);
        if (next != std::string::npos && lower[next] == '=')
            return true;
    }
    // postgresql://user:secret@host
    const std::size_t scheme = lower.find("://");
    if (scheme != std::string::npos) {
        const std::size_t at = lower.find('@', scheme);
        const std::size_t colon = lower.find(':', scheme + 3);
        return at != std::string::npos && colon != std::string::npos && colon < at;
    }
    return false;
}

struct ParseResult {
    std::optional<Options> options;
    std::string error;
};

ParseResult Parse(const std::vector<std::string>& args)
{
    Options options;
    bool subjectGiven = false;
    bool serverGiven = false;
    const auto fail = [](std::string error) { return ParseResult{std::nullopt, std::move(error)}; };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> value;
        // --name=value as well as --name value.
        if (const size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
        }
        const auto takeValue = [&]() -> std::optional<std::string> {
            if (value)
                return value;
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        if (option == "--help" || option == "-h") {
            options.help = true;
        } else if (option == "--printer" || option == "--user" || option == "--all") {
            if (subjectGiven)
                return fail("give one of --printer, --user and --all");
            subjectGiven = true;
            if (option == "--all") {
                if (value)
                    return fail("--all takes no value");
                continue;
            }
            const std::optional<std::string> name = takeValue();
            if (!name)
                return fail(option + " needs a name");
            options.request.subject = {option == "--printer" ? ReportKind::Printer : ReportKind::User, *name, false};
        } else if (option == "--period") {
            const std::optional<std::string> period = takeValue();
            if (!period)
                return fail("--period needs a period name");
            options.request.period = *period;
        } else if (option == "--format") {
            const std::optional<std::string> format = takeValue();
            if (format == "html")
                options.format = Format::Html;
            else if (format == "xml")
                options.format = Format::Xml;
            else if (format == "csv")
                options.format = Format::Csv;
            else
                return fail("--format takes html, xml or csv");
        } else if (option == "--central") {
            if (value)
                return fail("--central takes no value");
            options.central = true;
        } else if (option == "--server") {
            const std::optional<std::string> server = takeValue();
            if (!server || server->empty())
                return fail("--server needs a server name or all");
            options.server = *server == "all" ? ServerChoice() : ServerChoice(*server);
            serverGiven = true;
        } else if (option == "--database") {
            const std::optional<std::string> database = takeValue();
            if (!database || database->empty())
                return fail("--database needs a connection string");
            if (HoldsPassword(*database))
                return fail("--database must not hold a password: put it in a passfile or a service file");
            options.database = *database;
        } else if (option == "-o" || option == "--output") {
            const std::optional<std::string> file = takeValue();
            if (!file || file->empty())
                return fail(option + " needs a file name");
            options.output = *file;
        } else {
            return fail("unknown argument '" + args[i] + "'");
        }
    }
    if ((serverGiven || options.database) && !options.central)
        return fail("--server and --database go with --central");
    return {options, {}};
}

// The mode a new file gets from open(2): 0666 less the umask.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes a finished report to standard output or to its file, which it
// replaces whole.
int Deliver(const std::string& report, const Options& options, std::ostream& out, std::ostream& err)
{
    if (!options.output) {
        out << report;
        out.flush();
        if (!out) {
            err << "ostrel-report: the report could not be written to standard output.\n";
            return 1;
        }
        return 0;
    }
    if (!ReplaceFile(*options.output, report, NewFileMode())) {
        err << "ostrel-report: the report could not be written to " << *options.output << ".\n";
        return 1;
    }
    return 0;
}

// The central store's report: CSV goes out as the jobs arrive, never held
// whole; XML and HTML are made from the report the source gives.
int RunCentral(const Options& options, const ReportCommandSetup& setup, std::ostream& out, std::ostream& err)
{
    const std::string conninfo = options.database.value_or(setup.centralDatabase);
    if (conninfo.empty()) {
        err << "ostrel-report: no central database is configured (registry value CentralDatabase, or "
               "--database).\n";
        return 1;
    }
    if (options.format == Format::Html && setup.appFolder.empty()) {
        err << "ostrel-report: the application folder is not set (registry value AppPath); its stylesheets "
               "render HTML.\n";
        return 1;
    }
    if (!setup.database) {
        err << "ostrel-report: this build has no central database support.\n";
        return 1;
    }
    SqlDatabase::Opened opened = setup.database->Open(conninfo);
    if (!opened.connection) {
        err << "ostrel-report: " << CentralUnreachable(opened.error) << "\n";
        return 1;
    }
    SqlConnection& connection = *opened.connection;

    if (options.format == Format::Csv) {
        // Standard output takes the lines as they come; a file is replaced
        // whole once the report is complete.
        constexpr std::size_t kFlushAt = 1 << 20;
        std::string csv = CsvHeader(true);
        const bool streaming = !options.output;
        ReportResult<CentralReportHead> head = StreamCentralReport(
            connection, options.request, options.server, setup.clock, [&](const ReportEventTable::Fields& fields) {
                AppendCsvLine(csv, fields, true);
                if (streaming && csv.size() >= kFlushAt) {
                    out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
                    csv.clear();
                }
            });
        if (!head) {
            err << "ostrel-report: " << head.Error() << "\n";
            return 1;
        }
        return Deliver(csv, options, out, err);
    }

    CentralReportSource source(connection, options.server);
    ReportResult<Report> report = source.Fetch(options.request, setup.clock);
    if (!report) {
        err << "ostrel-report: " << report.Error() << "\n";
        return 1;
    }
    std::string document = ReportDocumentOf(*report);
    if (options.format == Format::Xml)
        return Deliver(document, options, out, err);
    ReportResult<std::string> html = RenderReport(document, LogsFolder(setup.appFolder));
    if (!html) {
        err << "ostrel-report: " << html.Error() << "\n";
        return 1;
    }
    return Deliver(*html, options, out, err);
}

}  // namespace

int RunReportCommand(const std::vector<std::string>& args, const ReportCommandSetup& setup, std::ostream& out,
                     std::ostream& err)
{
    const ParseResult parsed = Parse(args);
    if (!parsed.options) {
        err << "ostrel-report: " << parsed.error << "\n" << kUsage;
        return 2;
    }
    const Options& options = *parsed.options;
    if (options.help) {
        out << kUsage;
        return 0;
    }
    // The central store's reports are the database's to allow or refuse.
    if (options.central)
        return RunCentral(options, setup, out, err);
    // An account outside the group gets the one plain answer, not the
    // missing report that every request would otherwise meet.
    if (const std::optional<std::string> denied = ReportsDenied(setup.appFolder)) {
        err << "ostrel-report: " << *denied << "\n";
        return 1;
    }
    if (setup.appFolder.empty()) {
        err << "ostrel-report: the application folder is not set (registry value AppPath).\n";
        return 1;
    }

    ReportResult<std::string> document = PrepareReport(setup.appFolder, options.request, setup.clock);
    if (!document) {
        err << "ostrel-report: " << document.Error() << "\n";
        return 1;
    }
    std::string report;
    switch (options.format) {
    case Format::Xml: report = std::move(*document); break;
    case Format::Html: {
        ReportResult<std::string> html = RenderReport(*document, LogsFolder(setup.appFolder));
        if (!html) {
            err << "ostrel-report: " << html.Error() << "\n";
            return 1;
        }
        report = std::move(*html);
        break;
    }
    case Format::Csv: {
        ReportResult<std::vector<ReportEvent>> events = ReadReportEvents(*document);
        if (!events) {
            err << "ostrel-report: " << events.Error() << "\n";
            return 1;
        }
        report = ReportCsv(*events);
        break;
    }
    }

    return Deliver(report, options, out, err);
}

}  // namespace ostrel::report
