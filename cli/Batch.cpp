#include "CoreOnly.h"

#include "Batch.h"

#include "ExitCode.h"
#include "Output.h"

#include "FailureDescription.h"

#include "CertServiceError.h"

namespace cli {
namespace {

void Report(Output& output, const QString& file, const FileResult& result) {
    for (qsizetype i = 0; i < result.lines.size(); ++i) {
        output.Result(i == 0 && result.namedFirst ? QStringLiteral("%1: %2").arg(file, result.lines[i]) : result.lines[i]);
    }
    if (!result.problem.isEmpty()) {
        output.Message(QStringLiteral("%1: %2").arg(file, result.problem));
    }
    QJsonObject json = result.json;
    json.insert(QStringLiteral("file"), file);
    json.insert(QStringLiteral("ok"), result.code == kSuccess);
    if (!result.problem.isEmpty()) {
        json.insert(QStringLiteral("error"), result.problem);
    }
    output.Append(QStringLiteral("results"), json);
}

void ReportFailure(Output& output, const QString& file, const QString& message, const QString& detail) {
    output.Message(QStringLiteral("%1: %2").arg(file, message), detail);
    output.Append(QStringLiteral("results"),
                  QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("ok"), false},
                              {QStringLiteral("error"), message}});
}

}  // namespace

int RunOverFiles(const QStringList& files, Output& output, const std::function<FileResult(const QString&)>& work) {
    int worst = kSuccess;
    for (const QString& file : files) {
        try {
            const FileResult result = work(file);
            Report(output, file, result);
            worst = Worse(worst, result.code);
        } catch (const certservice::CertServiceError& error) {
            ReportFailure(output, file, error.message(), error.detail());
            worst = Worse(worst, ExitCodeOf(error));
        } catch (const Failure& failure) {
            ReportFailure(output, file, failure.message(), {});
            worst = Worse(worst, failure.code());
        } catch (...) {
            // Out of memory on this file: its memory is free again, and
            // the next file may fit.
            const commands::FailureDescription failure = commands::DescribeFailure(std::current_exception());
            ReportFailure(output, file, failure.message, failure.reason);
            worst = Worse(worst, kInputOutput);
        }
    }
    return worst;
}

}  // namespace cli
