/*
 * Holds the tool's command table as data and renders the help from it. Small builders make the
 * options that several commands share, so that each shows the same name, help and completion
 * wherever it appears; the rows in Commands() join those lists and point at their handlers. The
 * table is built on the first call and then stays in place, so FindCommand can hand out pointers
 * into it. GeneralHelp walks all rows for the command list, HelpOf prints a single row, and both
 * take the options common to every command from GlobalOptions().
 */
#include "CoreOnly.h"

#include "CommandTable.h"

#include "CipherChoice.h"
#include "Handlers.h"
#include "HashNames.h"

#include "SignableFiles.h"

namespace cli {
namespace {

// An option that takes a value (shown as value in the help) and a flag; help
// is the option's line in --help, a second line going on under the first.
OptionSpec Value(const char* name, const char* value, const QString& help) {
    // The braces fill OptionSpec by position, so name, value and help must stay its first three
    // fields, in that order. Name and value are read as Latin-1, where an accented UTF-8 letter
    // would turn into two wrong characters; accented text belongs in help, which is already a
    // QString.
    return {QLatin1String(name), QLatin1String(value), help};
}
// The empty braces stand for the value a flag does not have; OptionLines prints just the name of
// an option that takes no value.
OptionSpec Flag(const char* name, const QString& help) { return {QLatin1String(name), {}, help}; }
// The same option, with what the bash completion offers for its value.
OptionSpec Completing(OptionSpec option, ValueCompletion completion, QStringList choices = {}) {
    // The option is a copy, so builders can be nested: Choice and FileValue pass the fresh result
    // of Value through here. The choices count only with ValueCompletion::Choices; ValueReply in
    // Completion.cpp does not look at them for files and folders.
    option.completion = completion;
    option.choices = std::move(choices);
    return option;
}
// For a value that names a file, such as those of --out and --document; the completion then offers
// file names through compgen -f.
OptionSpec FileValue(const char* name, const char* value, const QString& help) {
    return Completing(Value(name, value, help), ValueCompletion::Files);
}
// The completion joins the choices with blanks into one word list, so a choice must not contain a
// blank. The help text is not made from them: it names the values by hand and has to be changed
// along with the list.
OptionSpec Choice(const char* name, const char* value, const QString& help, const QStringList& choices) {
    return Completing(Value(name, value, help), ValueCompletion::Choices, choices);
}

// Ends without a line break because HelpOf adds one after the description. A row that puts its own
// text in front ends that text with a line break itself, or the two would run together on one
// line.
const QString kStoreOperand = QStringLiteral(
    "REPOSITÓRIO é My (Pessoal), AddressBook (Outras Pessoas), CA ou Root, pelo nome ou pela legenda da janela,\n"
    "em maiúsculas ou minúsculas. CERTIFICADO é a posição que `list` mostra (1, 2, ...) ou a impressão digital\n"
    "SHA-1 (com ou sem dois-pontos e espaços).");

// Shared by import, export, encrypt and decrypt; where a row puts it in the sum of lists is where
// it appears in --help. The last help line speaks of both options, so they must stay together and
// in this order for "uma das duas" to make sense.
QList<OptionSpec> PasswordOptions() {
    return {Value("--password-fd", "N", QStringLiteral("lê a senha do descritor N (até o fim da primeira linha)")),
            Value("--password-env", "NOME",
                  QStringLiteral("lê a senha da variável de ambiente NOME\n"
                                 "sem uma das duas, a senha é pedida no terminal, sem eco"))};
}
// Brings its own --force, so a row that uses these options must not add ReplaceFileOption() as
// well, or --force would be listed twice in its help and completion.
QList<OptionSpec> OutOptions() {
    return {FileValue("--out", "ARQUIVO", QStringLiteral("o nome exato da saída (com um só arquivo de entrada)")),
            Completing(Value("--out-dir", "PASTA", QStringLiteral("grava as saídas nesta pasta (criada se faltar)")),
                       ValueCompletion::Folders),
            Flag("--force", QStringLiteral("substitui uma saída que já existe"))};
}
// The same ciphers for encrypt and envelope. The completion takes its words from
// CipherAlgorithmNames() and KeyLengthNames(), while the help spells them out, so a name added to
// those lists needs a change to the text here too.
QList<OptionSpec> CipherOptions() {
    return {Choice("--algorithm", "NOME", QStringLiteral("aes (padrão), 3des, des, rc2 ou rc4"),
                   CipherAlgorithmNames()),
            Choice("--key-length", "N", QStringLiteral("max (padrão), 40, 56, 128, 192 ou 256"),
                   KeyLengthNames())};
}
// --cert, naming the store it picks from: "do certificado em My".
OptionSpec CertOption(const QString& where) {
    // The phrase replaces %1 and must bring its own preposition: envelope passes "do destinatário
    // em AddressBook" and the help reads "a posição ou a impressão digital do destinatário em
    // AddressBook".
    return Value("--cert", "CERTIFICADO", QStringLiteral("a posição ou a impressão digital %1").arg(where));
}
// The form encrypt and envelope write; the base64 of the window by default.
OptionSpec MessageFormOption() {
    // export-store has a --format too, with pkcs7 and serialized. The two can share a name because
    // the help and the offered values are worked out command by command, never from the option's
    // name alone.
    return Choice("--format", "FORMATO",
                  QStringLiteral("base64 (padrão: o da janela, sem cabeçalho, linhas com CR LF), pem ou der"),
                  {"base64", "pem", "der"});
}
// The signing commands' --cert also takes a name or a CPF/CNPJ, and may be
// left out (cli/SignerSelection.h).
OptionSpec SignerCertOption() {
    return Value("--cert", "CERTIFICADO",
                 QStringLiteral("a posição, a impressão digital, parte do nome ou o CPF/CNPJ do certificado em My;\n"
                                "sem ela, o único certificado de My que pode assinar"));
}
// For cosign and verify, whose descriptions tell what is covered without it: the file named like
// the signature minus .p7s, so contrato.pdf.p7s goes with contrato.pdf.
OptionSpec DocumentOption() {
    return FileValue("--document", "ARQUIVO", QStringLiteral("o documento de uma assinatura destacada"));
}
// The --force of export and export-store. Those two name their single output as an operand, so
// they have no use for the --out and --out-dir that come with OutOptions().
OptionSpec ReplaceFileOption() {
    return Flag("--force", QStringLiteral("substitui o arquivo se ele já existir"));
}

// The tool's signatures carry the signer's chain unless --signer-only.
const QString kChainNote = QStringLiteral(
    "A assinatura leva a cadeia do signatário até a raiz, sem ela (os intermediários vêm de CA): quem\n"
    "a verifica precisa só confiar na raiz.");
OptionSpec SignerOnlyOption() {
    return Flag("--signer-only", QStringLiteral("só o certificado do signatário, sem a cadeia (como a janela assina)"));
}
// Batches of sign and sign-code.
const QString kSigningJobsNote = QStringLiteral(
    "A chave privada é aberta uma vez para todos os arquivos. Com a chave num token, os arquivos são\n"
    "assinados um de cada vez, qualquer que seja --jobs: o token atende uma operação por vez.");
// RFC 3161 timestamps of sign, cosign and sign-code.
QList<OptionSpec> TimestampOptions() {
    OptionSpec server = Value("--tsa", "URL",
                              QStringLiteral("pede o carimbo do tempo a este servidor (repetível: tentados na ordem dada)"));
    // Value() has no parameter for this, hence the named copy. The help promises that the servers
    // are tried in the order given, so code that reads the repeated values has to keep that order.
    server.repeatable = true;
    return {server,
            Flag("--timestamp", QStringLiteral("pede o carimbo do tempo aos servidores configurados (carimboDoTempo/servidores\n"
                                               "em chancela.conf, os da janela); sem nenhuma das duas, nenhum carimbo\n"
                                               "nem acesso à rede. Sem um carimbo válido nada é gravado."))};
}

// The PIN of a token: asked once per token for the whole command.
QList<OptionSpec> PinOptions() {
    // Kept apart from PasswordOptions(): this secret opens a token, the other one protects a file.
    // No row takes both lists, so the help of a command speaks of one secret only.
    return {Value("--pin-fd", "N", QStringLiteral("lê o PIN do token do descritor N (até o fim da primeira linha)")),
            Value("--pin-env", "NOME",
                  QStringLiteral("lê o PIN do token da variável de ambiente NOME\n"
                                 "sem uma das duas, o PIN é pedido no terminal, sem eco, uma vez por token;\n"
                                 "a última tentativa antes do bloqueio do PIN só é feita com --yes"))};
}

// Batches worked on at once.
OptionSpec JobsOption() {
    // Taken by sign, verify, sign-code, verify-code and hash. The descriptions of the two signing
    // commands add kSigningJobsNote, because with a key on a token N does not make the signatures
    // run side by side.
    return Value("--jobs", "N", QStringLiteral("trabalha em até N arquivos ao mesmo tempo (padrão: um por núcleo)"));
}

// The options' lines of --help: name and value, then the help from column
// 22, a second line of it under the first.
QString OptionLines(const QList<OptionSpec>& options) {
    // The number of characters before the help text. "--days N" has 8, with the two leading blanks
    // 10; it is padded to 21 and one blank follows, so the help starts after 22 characters, just
    // where the 22 blanks of a continuation line put theirs.
    static constexpr int kHelpColumn = 22;
    QString text;
    for (const OptionSpec& option : options) {
        const QString usage = option.TakesValue() ? option.name + QLatin1Char(' ') + option.value : option.name;
        // Splitting an empty help still gives a list with one empty string, so first() below has
        // an element in every case.
        const QStringList lines = option.help.split(QLatin1Char('\n'));
        // leftJustified pads but does not cut. "  --password-env NOME" is exactly 21 characters
        // and just fits; a longer usage would be printed whole, and the single blank would still
        // part it from a help that starts further to the right.
        text += (QStringLiteral("  ") + usage).leftJustified(kHelpColumn - 1) + QLatin1Char(' ') + lines.first() +
                QLatin1Char('\n');
        // Starts at 1 because the first line already stands beside the usage. The help of
        // --pin-env has three lines, so two are added here.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            text += QString(kHelpColumn, QLatin1Char(' ')) + lines[i] + QLatin1Char('\n');
        }
    }
    return text;
}

}  // namespace

// The list is a local static, which C++ initializes once, on the first call, even with several
// threads. Its rows read kStoreOperand, kChainNote and kSigningJobsNote, which are set up at
// program start, so this must not be called from a static initializer in another source file: that
// one might run before them.
const QList<CommandSpec>& Commands() {
    // Each row fills CommandSpec by position, so the order of its fields matters. The two numbers
    // count operands, not options: sign shows --cert in its synopsis but needs at least 1, the
    // file; export has 3, 3 for store, certificate and file; import has 2, -1 for a store and one
    // or more files. A synopsis beginning with REPOSITÓRIO also makes the completion offer store
    // names. A bare braced list cannot be added with +, hence QList<OptionSpec>{...} where lists
    // are joined.
    static const QList<CommandSpec> commands{
        {QStringLiteral("list"), QStringLiteral("REPOSITÓRIO"),
         QStringLiteral("lista os certificados de um repositório"),
         QStringLiteral("Uma linha por certificado: posição, impressão digital SHA-1, nome e validade, separados por\n"
                        "tabulação;\n"
                        "um certificado cuja chave está num token tem mais uma coluna: token \"RÓTULO\".\n") +
             kStoreOperand,
         {}, 1, 1, &List},
        {QStringLiteral("expiring"), QStringLiteral("[--days N]"),
         QStringLiteral("lista os certificados com chave que expiram em breve"),
         QStringLiteral("Os certificados de My com chave privada que expiram nos próximos N dias (padrão: 30), um\n"
                        "por linha: posição, impressão digital, nome e data. Sai com 1 quando há algum, para um\n"
                        "cron ou um aviso ao entrar; um já expirado não é listado."),
         {Value("--days", "N", QStringLiteral("o prazo em dias (padrão: 30)"))}, 0, 0, &Expiring},
        {QStringLiteral("show"), QStringLiteral("REPOSITÓRIO CERTIFICADO"),
         QStringLiteral("mostra o relatório de um certificado"),
         QStringLiteral("O relatório em texto da janela de detalhes: informações básicas, extensões, propriedades\n"
                        "estendidas e uso da chave.\n") + kStoreOperand,
         {}, 2, 2, &Show},
        {QStringLiteral("import"), QStringLiteral("REPOSITÓRIO ARQUIVO..."),
         QStringLiteral("importa certificados de arquivos para um repositório"),
         QStringLiteral("Aceita certificados DER ou PEM, pacotes PKCS #7, arquivos PFX (a senha é pedida só para eles;\n"
                        "a chave fica exportável) e repositórios serializados. Para \"Root\" a confiança é perguntada\n"
                        "no terminal, a menos que --yes a dê; com --no-input o comando falha sem alterar nada.\n") +
             kStoreOperand,
         PasswordOptions(), 2, -1, &Import},
        {QStringLiteral("export"), QStringLiteral("REPOSITÓRIO CERTIFICADO ARQUIVO"),
         QStringLiteral("exporta um certificado (PFX com a chave, de My)"),
         QStringLiteral("De My grava um PFX com a chave privada e a cadeia, protegido por senha (digitada duas vezes);\n"
                        "dos outros repositórios, o certificado em DER. O arquivo tem exatamente o nome dado.\n") +
             kStoreOperand,
         PasswordOptions() +
             QList<OptionSpec>{
                 Flag("--certificate-only", QStringLiteral("de My, grava só o certificado (DER), sem a chave")),
                 ReplaceFileOption()},
         3, 3, &Export},
        {QStringLiteral("remove"), QStringLiteral("REPOSITÓRIO CERTIFICADO"),
         QStringLiteral("remove um certificado de um repositório"),
         QStringLiteral("A chave privada fica guardada: importar o certificado de novo a traz de volta. De \"Root\"\n"
                        "a remoção é perguntada no terminal, a menos que --yes a dê.\n") + kStoreOperand,
         {}, 2, 2, &Remove},
        {QStringLiteral("export-store"), QStringLiteral("REPOSITÓRIO ARQUIVO"),
         QStringLiteral("exporta um repositório inteiro"),
         QStringLiteral("Grava todos os certificados num pacote PKCS #7 ou num repositório serializado, em binário\n"
                        "ou em Base64 (linhas terminadas em CR LF). O arquivo tem exatamente o nome dado.\n") +
             kStoreOperand,
         {Choice("--format", "FORMATO", QStringLiteral("pkcs7 (padrão) ou serialized"), {"pkcs7", "serialized"}),
          Flag("--base64", QStringLiteral("em texto Base64 em vez de binário")), ReplaceFileOption()},
         2, 2, &ExportStore},
        {QStringLiteral("sign"), QStringLiteral("--cert CERTIFICADO ARQUIVO..."),
         QStringLiteral("assina documentos com um certificado de My"),
         QStringLiteral("Cada documento ganha uma mensagem assinada CMS (DER), destacada por padrão, gravada como\n"
                        "DOCUMENTO.p7s. O certificado precisa de chave privada e dos usos assinatura digital e\n"
                        "não repúdio.\n") +
             kChainNote + QLatin1Char('\n') + kSigningJobsNote,
         QList<OptionSpec>{SignerCertOption(),
                           Flag("--attached", QStringLiteral("o documento vai dentro da assinatura")),
                           SignerOnlyOption()} +
             OutOptions() + TimestampOptions() + PinOptions() + QList<OptionSpec>{JobsOption()},
         1, -1, &Sign},
        {QStringLiteral("cosign"), QStringLiteral("--cert CERTIFICADO MENSAGEM..."),
         QStringLiteral("acrescenta uma assinatura a mensagens assinadas"),
         QStringLiteral("Confere todas as assinaturas e regrava a mensagem no lugar com mais uma. Uma assinatura\n"
                        "destacada cobre o documento com o nome dela sem .p7s, ou o que --document dá.\n") +
             kChainNote,
         QList<OptionSpec>{SignerCertOption(), DocumentOption(), SignerOnlyOption()} +
             TimestampOptions() + PinOptions(),
         1, -1, &CoSign},
        {QStringLiteral("verify"), QStringLiteral("MENSAGEM..."),
         QStringLiteral("verifica mensagens assinadas e a cadeia de cada signatário"),
         QStringLiteral("Confere cada assinatura e mostra a cadeia de cada signatário com o estado de cada posição.\n"
                        "Uma assinatura destacada cobre o documento com o nome dela sem .p7s, ou o que --document dá.\n"
                        "O carimbo do tempo de um signatário é conferido e mostrado (hora local e servidor); com ele\n"
                        "válido, a cadeia é julgada na hora do carimbo.\n"
                        "Com --out ou --out-dir, o documento de uma assinatura atachada é gravado (com o nome sem .p7s\n"
                        "ou .p7m), só quando todas as assinaturas conferem e todas as cadeias são confiáveis.\n"
                        "Sai com 1 quando uma assinatura não confere ou uma cadeia não é confiável."),
         QList<OptionSpec>{DocumentOption(), JobsOption()} + OutOptions(), 1, -1, &Verify},
        {QStringLiteral("sign-pdf"), QStringLiteral("--cert CERTIFICADO ARQUIVO.pdf..."),
         QStringLiteral("assina PDFs dentro do próprio documento (PAdES)"),
         QStringLiteral("A assinatura (CAdES destacada, PAdES B-B; com carimbo do tempo, B-T) vai numa atualização\n"
                        "acrescentada ao fim do PDF, sem mudar nenhum byte anterior, num campo de assinatura novo e\n"
                        "invisível na última página ou no campo vazio que --field dá. O PDF assinado é gravado como\n"
                        "ARQUIVO-assinado.pdf; o original nunca é substituído. PDFs criptografados, danificados ou\n"
                        "certificados sem permitir alterações são recusados.\n") +
             kChainNote,
         QList<OptionSpec>{SignerCertOption(),
                           Value("--field", "NOME", QStringLiteral("assina no campo de assinatura vazio com este nome")),
                           SignerOnlyOption()} +
             OutOptions() + TimestampOptions() + PinOptions(),
         1, -1, &SignPdf},
        // A command of its own rather than verify on a PDF: a PDF is no CMS
        // message, its signatures are many and each covers its own revision,
        // and what changed after each is part of the answer.
        {QStringLiteral("verify-pdf"), QStringLiteral("ARQUIVO.pdf..."),
         QStringLiteral("verifica as assinaturas de PDFs"),
         QStringLiteral("Confere cada assinatura do PDF, na ordem em que foram feitas: o resumo sobre os bytes que ela\n"
                        "cobre, o signatário e sua cadeia, o carimbo do tempo, e o que mudou no documento depois dela\n"
                        "(nada; só outras assinaturas; ou \"o documento foi alterado depois desta assinatura\").\n"
                        "Sai com 1 quando uma assinatura não confere, uma cadeia não é confiável ou o documento foi\n"
                        "alterado depois de uma assinatura."),
         {}, 1, -1, &VerifyPdf},
        {QStringLiteral("sign-code"), QStringLiteral("--cert CERTIFICADO ARQUIVO..."),
         QStringLiteral("assina código (%1) no próprio arquivo")
             .arg(certservice::SignableExtensions().join(QStringLiteral(", "))),
         QStringLiteral("A assinatura Authenticode é gravada dentro do arquivo, com a descrição \"Aplicativo Win32\" e\n"
                        "o endereço http://HOST/descricao.pdf (HOST: assinaturaDeCodigo/host em chancela.conf; sem ele, nenhum\n"
                        "endereço). Leva a cadeia do signatário até a raiz, sem ela, como sign.\n") +
             kSigningJobsNote,
         QList<OptionSpec>{SignerCertOption(), SignerOnlyOption()} + TimestampOptions() +
             PinOptions() + QList<OptionSpec>{JobsOption()},
         1, -1, &SignCode},
        {QStringLiteral("verify-code"), QStringLiteral("ARQUIVO..."),
         QStringLiteral("verifica assinaturas de código"),
         QStringLiteral("Mostra o signatário de cada arquivo; sai com 1 quando uma assinatura não confere."),
         {JobsOption()}, 1, -1, &VerifyCode},
        {QStringLiteral("hash"), QStringLiteral("[--algorithm NOME] ARQUIVO..."),
         QStringLiteral("calcula o resumo de arquivos"),
         QStringLiteral("Uma linha por arquivo, como sha256sum: o resumo em hexadecimal, dois espaços e o nome."),
         {Choice("--algorithm", "NOME", QStringLiteral("sha256 (padrão), sha1, sha384, sha512, md5, md4 ou md2"),
                 HashNames()),
          JobsOption()},
         1, -1, &Hash},
        {QStringLiteral("encrypt"), QStringLiteral("ARQUIVO..."),
         QStringLiteral("criptografa arquivos com uma senha"),
         QStringLiteral("Grava ARQUIVO.cripto: uma mensagem CMS protegida por senha (PBKDF2), em Base64. A mesma\n"
                        "senha, digitada duas vezes, serve para todos os arquivos da chamada."),
         CipherOptions() + QList<OptionSpec>{MessageFormOption()} + PasswordOptions() + OutOptions(), 1, -1, &Encrypt},
        {QStringLiteral("decrypt"), QStringLiteral("ARQUIVO.cripto..."),
         QStringLiteral("descriptografa arquivos criptografados com senha"),
         QStringLiteral("Grava o arquivo original, com o nome sem .cripto (ou o de --out). Com a senha errada nada é\n"
                        "gravado."),
         PasswordOptions() + OutOptions(), 1, -1, &Decrypt},
        {QStringLiteral("envelope"), QStringLiteral("--cert CERTIFICADO ARQUIVO..."),
         QStringLiteral("cria envelopes para um certificado de AddressBook"),
         QStringLiteral("Grava ARQUIVO.p7m: um envelope CMS em Base64 que só a chave privada do destinatário abre."),
         QList<OptionSpec>{CertOption(QStringLiteral("do destinatário em AddressBook"))} + CipherOptions() +
             QList<OptionSpec>{MessageFormOption()} + OutOptions(),
         1, -1, &Envelope},
        {QStringLiteral("open-envelope"), QStringLiteral("ARQUIVO.p7m..."),
         QStringLiteral("abre envelopes com uma chave sua"),
         QStringLiteral("Grava o conteúdo com o nome sem .p7m (ou o de --out). A chave é procurada entre as de todos\n"
                        "os repositórios, My primeiro, e nos tokens presentes."),
         OutOptions() + PinOptions(), 1, -1, &OpenEnvelope},
        {QStringLiteral("tokens"), QString(), QStringLiteral("lista os tokens e cartões (PKCS #11) e o estado deles"),
         QStringLiteral("Os módulos PKCS #11 registrados no p11-kit e os de tokens/modulos em chancela.conf, com o\n"
                        "arquivo que registrou cada um; os leitores de cada módulo e o token de cada leitor, com o\n"
                        "estado do PIN e quantos certificados com chave ele tem. Um módulo que não carrega aparece\n"
                        "com o motivo."),
         {}, 0, 0, &Tokens},
    };
    // Handed out by reference, so every caller sees the same list in the same order. The row order
    // is therefore also the order of the commands in the help and in the bash script.
    return commands;
}

// Compares whole names, case included: "Sign" and "verif" find nothing. The "completion" command
// has no row, so its name gives nullptr like an unknown one. Callers must test for null before
// using the result.
const CommandSpec* FindCommand(const QString& name) {
    // The reference is needed: with a copy as the loop variable, the address returned below would
    // point to an object that is gone when the function ends.
    for (const CommandSpec& command : Commands()) {
        // The first match wins, so a second row with the same name could never be reached; names
        // have to be unique.
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

// A new row appears here without further work, but the exit codes at the end are fixed text and
// must be kept in step with what the handlers return.
QString GeneralHelp() {
    QString text = QStringLiteral(
        "Uso: chancela-cli COMANDO [OPÇÕES] ARGUMENTOS\n\n"
        "Os certificados, assinaturas e envelopes do programa Chancela, sem a janela: os mesmos repositórios,\n"
        "chaves e configurações.\n\nComandos:\n");
    for (const CommandSpec& command : Commands()) {
        // The longest name, open-envelope, has 13 characters, so a width of 15 leaves two blanks
        // before the summary; a name of 15 or more would touch it.
        text += QStringLiteral("  %1%2\n").arg(command.name.leftJustified(15), command.summary);
    }
    text += QStringLiteral("\nOpções de todos os comandos:\n") + OptionLines(GlobalOptions());
    text += QStringLiteral(
        "\nCódigos de saída: 0 sucesso, 1 verificação falhou (assinatura ou cadeia), 2 uso errado,\n"
        "3 falha de entrada ou saída (arquivo, repositório, senha).\n"
        "Veja chancela-cli COMANDO --help e man chancela-cli.\n");
    return text;
}

QString HelpOf(const CommandSpec& command) {
    // One arg() call with three strings replaces the places in a single pass. With chained calls
    // the text already put in would be searched again, and a "%2" inside a synopsis or description
    // would be taken for a place to fill.
    QString text = QStringLiteral("Uso: chancela-cli %1 %2\n\n%3\n").arg(command.name, command.synopsis, command.description);
    // list, show, remove, verify-pdf and tokens have no options of their own; without this test
    // their help would show the heading with nothing under it.
    if (!command.options.isEmpty()) {
        text += QStringLiteral("\nOpções:\n") + OptionLines(command.options);
    }
    // Only the names are collected: the full lines of the common options are in GeneralHelp, and
    // repeating them would bury the command's own.
    QStringList global;
    for (const OptionSpec& option : GlobalOptions()) {
        global << option.name;
    }
    text += QStringLiteral("\nE as de todos os comandos: %1.\n").arg(global.join(QStringLiteral(", ")));
    return text;
}

}  // namespace cli
