#pragma once

// Where a command's results and messages go: results on standard output,
// as lines of text or, with --json, as one JSON document at the end;
// messages on standard error, in Portuguese, in both cases.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace cli {

// Text as the terminal shows it: a control character (C0, DEL, C1) is
// written visibly (\r, \n, \t, \x1b), so a name, a file name or a
// server's words cannot move the cursor, clear the screen or forge a line.
// kLayout keeps the line ends and tabs the tool itself writes between
// fields; a field alone keeps nothing. JSON escapes on its own.
enum class Keep { kNothing, kLayout };
QString Visible(QStringView text, Keep keep = Keep::kNothing);

class Output {
public:
    Output(bool json, bool verbose) : json_(json), verbose_(verbose) {}

    bool json() const noexcept { return json_; }

    // A line of results (text mode only; JSON goes through Set/Append).
    // Both write Visible(…, Keep::kLayout): the fields from others in them
    // should be Visible already, so a line end inside one shows.
    void Result(const QString& line);
    // A message for the user, on standard error in both modes; with
    // --verbose its detail (the libraries' reason) follows.
    void Message(const QString& text, const QString& detail = {});

    // The JSON document's members.
    void Set(const QString& key, const QJsonValue& value) { document_.insert(key, value); }
    void Append(const QString& key, const QJsonValue& value);

    // Writes the JSON document (with the exit code) when --json was given.
    void Finish(int exitCode);

private:
    bool json_;
    bool verbose_;
    QJsonObject document_;
};

}  // namespace cli
