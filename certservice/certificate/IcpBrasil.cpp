#include "IcpBrasil.h"

#include <QDate>

#include <algorithm>

namespace certservice {

namespace {

const QString kPersonHolder = QStringLiteral("2.16.76.1.3.1");
const QString kResponsibleName = QStringLiteral("2.16.76.1.3.2");
const QString kCnpj = QStringLiteral("2.16.76.1.3.3");
const QString kPersonResponsible = QStringLiteral("2.16.76.1.3.4");
const QString kVoterCard = QStringLiteral("2.16.76.1.3.5");
const QString kPersonCei = QStringLiteral("2.16.76.1.3.6");
const QString kCompanyCei = QStringLiteral("2.16.76.1.3.7");
const QString kCompanyName = QStringLiteral("2.16.76.1.3.8");

using Decoded = std::optional<QList<LabelledValue>>;

bool AllDigits(QStringView text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

bool AllZeros(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char('0'); });
}

// "12345678909" as "123.456.789-09".
QString CpfText(QStringView digits) {
    return QStringLiteral("%1.%2.%3-%4")
        .arg(digits.mid(0, 3), digits.mid(3, 3), digits.mid(6, 3), digits.mid(9, 2));
}

// "11222333000181" as "11.222.333/0001-81".
QString CnpjText(QStringView digits) {
    return QStringLiteral("%1.%2.%3/%4-%5")
        .arg(digits.mid(0, 2), digits.mid(2, 3), digits.mid(5, 3), digits.mid(8, 4),
             digits.mid(12, 2));
}

// Reads fixed-width parts from the front of a value; remembers whether
// every part had its layout.
class Reader {
public:
    explicit Reader(const QString& value) : value_(value) {}

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

    // Digits, formatted; a part of zeros is absent.
    void digits(int width, const QString& label, QList<LabelledValue>& out,
                QString (*format)(QStringView) = nullptr) {
        const QStringView part = take(width);
        if (!AllDigits(part)) {
            fail();
        } else if (!AllZeros(part)) {
            out.append({label, format != nullptr ? format(part) : part.toString()});
        }
    }

    // DDMMAAAA as DD/MM/AAAA; a date of zeros is absent, one that no
    // calendar has is a damaged value.
    void date(const QString& label, QList<LabelledValue>& out) {
        const QStringView part = take(8);
        if (!AllDigits(part)) {
            fail();
            return;
        }
        if (AllZeros(part)) {
            return;
        }
        const QDate date(part.mid(4, 4).toInt(), part.mid(2, 2).toInt(), part.mid(0, 2).toInt());
        if (!date.isValid()) {
            fail();
            return;
        }
        out.append({label, date.toString(QStringLiteral("dd/MM/yyyy"))});
    }

    // Free text of at most this width (the rest of the value when -1),
    // without its padding: edge spaces, and the zeros that fill a number
    // such as the RG on the left.
    void text(int width, const QString& label, QList<LabelledValue>& out, bool zeroPadded) {
        QString part = take(width).toString().trimmed();
        if (zeroPadded) {
            qsizetype leading = 0;
            while (leading < part.size() && part.at(leading) == QLatin1Char('0')) {
                ++leading;
            }
            part.remove(0, leading);
        } else if (AllZeros(part)) {
            part.clear();
        }
        if (!part.isEmpty()) {
            out.append({label, part});
        }
    }

private:
    QStringView take(int width) {
        const qsizetype available = value_.size() - position_;
        const qsizetype length = width < 0 ? available : std::min<qsizetype>(width, available);
        const QStringView part = QStringView(value_).mid(position_, length);
        position_ += length;
        return part;
    }

    const QString& value_;
    qsizetype position_ = 0;
    bool ok_ = true;
};

bool LengthBetween(const QString& value, qsizetype shortest, qsizetype longest) {
    return value.size() >= shortest && value.size() <= longest;
}

// Birth date (8), CPF (11), NIS (11), RG (15), then the RG's issuing body
// and state (up to 10; often shorter, or left out with the RG).
Decoded PersonData(const QString& value) {
    if (!LengthBetween(value, 45, 55)) {
        return std::nullopt;
    }
    QList<LabelledValue> parts;
    Reader reader(value);
    reader.date(QStringLiteral("Data de nascimento"), parts);
    reader.digits(11, QStringLiteral("CPF"), parts, CpfText);
    reader.digits(11, QStringLiteral("NIS"), parts);
    reader.text(15, QStringLiteral("RG"), parts, true);
    reader.text(-1, QStringLiteral("Órgão expedidor do RG e UF"), parts, false);
    return reader.ok() ? Decoded(parts) : std::nullopt;
}

// Number (12), zone (3), section (4), then the city and state (up to 22).
Decoded VoterCard(const QString& value) {
    if (!LengthBetween(value, 19, 41)) {
        return std::nullopt;
    }
    QList<LabelledValue> parts;
    Reader reader(value);
    reader.digits(12, QStringLiteral("Número"), parts);
    reader.digits(3, QStringLiteral("Zona"), parts);
    reader.digits(4, QStringLiteral("Seção"), parts);
    reader.text(-1, QStringLiteral("Município e UF"), parts, false);
    return reader.ok() ? Decoded(parts) : std::nullopt;
}

// Fields of one part give it without a label: the field's name says it.
Decoded FixedDigits(const QString& value, int width, QString (*format)(QStringView) = nullptr) {
    if (value.size() != width) {
        return std::nullopt;
    }
    QList<LabelledValue> parts;
    Reader reader(value);
    reader.digits(width, QString(), parts, format);
    return reader.ok() ? Decoded(parts) : std::nullopt;
}

Decoded Name(const QString& value) {
    QList<LabelledValue> parts;
    Reader reader(value);
    reader.text(-1, QString(), parts, false);
    return parts;
}

}  // namespace

QString IcpBrasilFieldName(const QString& oid) {
    if (oid == kPersonHolder) return QStringLiteral("Dados do titular");
    if (oid == kResponsibleName) return QStringLiteral("Nome do responsável");
    if (oid == kCnpj) return QStringLiteral("CNPJ");
    if (oid == kPersonResponsible) return QStringLiteral("Dados do responsável");
    if (oid == kVoterCard) return QStringLiteral("Título de eleitor");
    if (oid == kPersonCei) return QStringLiteral("CEI da pessoa física");
    if (oid == kCompanyCei) return QStringLiteral("CEI da pessoa jurídica");
    if (oid == kCompanyName) return QStringLiteral("Nome empresarial");
    return {};
}

std::optional<QList<LabelledValue>> DecodeIcpBrasilField(const QString& oid, const QString& value) {
    if (oid == kPersonHolder || oid == kPersonResponsible) return PersonData(value);
    if (oid == kVoterCard) return VoterCard(value);
    if (oid == kCnpj) return FixedDigits(value, 14, CnpjText);
    if (oid == kPersonCei || oid == kCompanyCei) return FixedDigits(value, 12);
    if (oid == kResponsibleName || oid == kCompanyName) return Name(value);
    return std::nullopt;
}

}  // namespace certservice
