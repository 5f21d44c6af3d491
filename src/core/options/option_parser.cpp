/*
 * Joins the shared option rows and a program's own into one table, walks the arguments against it
 * and hands each value to the handler that its row's position selects. The order in which the
 * table is filled and the row constants therefore have to agree. Values reach the program's
 * callbacks during the walk, combination checks run after it, and a mistake at either stage
 * becomes an Error verdict.
 */
#include "core/options/option_parser.h"

#include <vector>

namespace {

using Outcome = CommandLineVerdict::Outcome;

// Help and version open every table, the MQTT options close it.
constexpr qsizetype HelpRow = 0;
constexpr qsizetype VersionRow = 1;
constexpr qsizetype FirstProgramRow = 2;

// The 0 in the first two rows is not read: parseOptions knows them by position, so it cannot clash
// with a program's own option 0.
std::vector<OptionSpec> fullTable(std::span<const OptionSpec> own)
{
    std::vector<OptionSpec> table;
    table.push_back({0, "-h", "--help", nullptr, "Show this help and exit."});
    table.push_back({0, nullptr, "--version", nullptr, "Show the version and exit."});
    table.insert(table.end(), own.begin(), own.end());
    for (const MqttOption which : AllMqttOptions)
        table.push_back(mqttOptionSpec(int(which), which));
    return table;
}

CommandLineVerdict failure(const char* program, const QString& what)
{
    CommandLineVerdict out;
    out.outcome = Outcome::Error;
    out.exitCode = 2;
    out.message = QStringLiteral("%1: %2\nTry '%1 --help' for the options.\n")
                      .arg(QLatin1String(program), what);
    return out;
}

CommandLineVerdict answer(Outcome outcome, const QString& message)
{
    CommandLineVerdict out;
    out.outcome = outcome;
    out.message = message;
    return out;
}

} // namespace

CommandLineVerdict parseOptions(const ProgramCommandLine& program, const QStringList& arguments)
{
    // Has to stay unchanged during the walk: token.known and trailingOf point into it, and the row
    // number is a distance from its start.
    const std::vector<OptionSpec> table = fullTable(program.options);
    // With 13 options of its own, a program's MQTT rows start at 15, so row 17 picks
    // AllMqttOptions[2].
    const qsizetype firstMqttRow = FirstProgramRow + qsizetype(program.options.size());
    const OptionSpec* trailingOf = nullptr; // the option taking plain arguments now

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const OptionToken token = readOption(table, arguments, i);
        if (token.kind == OptionToken::Kind::Positional) {
            if (!trailingOf)
                return failure(program.program,
                               QStringLiteral("unexpected argument '%1'").arg(token.value));
            if (const QString mistake = program.takeTrailing(trailingOf->option, token.value);
                !mistake.isEmpty())
                return failure(program.program, mistake);
            continue;
        }
        if (token.kind == OptionToken::Kind::Error)
            return failure(program.program, token.error);

        const qsizetype row = token.known - table.data();
        // An option ends the run before it: in '--find a --rate 5 b', a goes to takeTrailing and b
        // is unexpected.
        trailingOf = token.known->trailingArguments ? token.known : nullptr;
        QString mistake;
        if (row == HelpRow) {
            return answer(Outcome::Help,
                          optionHelpText(program.usage, program.about, table, program.epilogue));
        } else if (row == VersionRow) {
            return answer(Outcome::Version, versionText(program.program));
        } else if (row >= firstMqttRow) {
            mistake =
                applyMqttOption(*program.mqtt, AllMqttOptions[row - firstMqttRow], token.value);
        } else {
            // readOption has moved i onto the value if that was a separate argument; for
            // '--port=x' i still points at the whole argument.
            mistake = program.take(token.known->option, token.value, i);
        }
        if (!mistake.isEmpty())
            return failure(program.program, mistake);
    }

    if (program.combinationMistake) {
        if (const QString mistake = program.combinationMistake(); !mistake.isEmpty())
            return failure(program.program, mistake);
    }
    if (const QString mistake = mqttCombinationMistake(*program.mqtt); !mistake.isEmpty())
        return failure(program.program, mistake);
    return {};
}
