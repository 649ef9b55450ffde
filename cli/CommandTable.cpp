#include "CoreOnly.h"

#include "CommandTable.h"

#include "Handlers.h"

namespace cli {
namespace {

OptionSpec Value(const char* name) { return {QLatin1String(name), true}; }
OptionSpec Flag(const char* name) { return {QLatin1String(name), false}; }

const QString kStoreOperand = QStringLiteral(
    "REPOSITÓRIO é My (Pessoal), AddressBook (Outras Pessoas), CA ou Root, pelo nome ou pela legenda da janela,\n"
    "em maiúsculas ou minúsculas. CERTIFICADO é a posição que `list` mostra (1, 2, ...) ou a impressão digital\n"
    "SHA-1 (com ou sem dois-pontos e espaços).");

const QString kPasswordHelp = QStringLiteral(
    "  --password-fd N     lê a senha do descritor N (até o fim da primeira linha)\n"
    "  --password-env NOME lê a senha da variável de ambiente NOME\n"
    "                      sem uma das duas, a senha é pedida no terminal, sem eco");
const QString kOutHelp = QStringLiteral(
    "  --out ARQUIVO       o nome exato da saída (com um só arquivo de entrada)\n"
    "  --out-dir PASTA     grava as saídas nesta pasta (criada se faltar)\n"
    "  --force             substitui uma saída que já existe");
const QString kCipherHelp = QStringLiteral(
    "  --algorithm NOME    aes (padrão), 3des, des, rc2 ou rc4\n"
    "  --key-length N      max (padrão), 40, 56, 128, 192 ou 256");

QList<OptionSpec> PasswordOptions() { return {Value("--password-fd"), Value("--password-env")}; }
QList<OptionSpec> OutOptions() { return {Value("--out"), Value("--out-dir"), Flag("--force")}; }
QList<OptionSpec> CipherOptions() { return {Value("--algorithm"), Value("--key-length")}; }
const QString kJobsHelp = QStringLiteral("  --jobs N            trabalha em até N arquivos ao mesmo tempo (padrão: um por núcleo)");

}  // namespace

const QList<CommandSpec>& Commands() {
    static const QList<CommandSpec> commands{
        {QStringLiteral("list"), QStringLiteral("REPOSITÓRIO"),
         QStringLiteral("lista os certificados de um repositório"),
         QStringLiteral("Uma linha por certificado: posição, impressão digital SHA-1 e nome, separados por tabulação.\n") +
             kStoreOperand,
         {}, {}, 1, 1, &List},
        {QStringLiteral("show"), QStringLiteral("REPOSITÓRIO CERTIFICADO"),
         QStringLiteral("mostra o relatório de um certificado"),
         QStringLiteral("O relatório em texto da janela de detalhes: informações básicas, extensões, propriedades\n"
                        "estendidas e uso da chave.\n") + kStoreOperand,
         {}, {}, 2, 2, &Show},
        {QStringLiteral("import"), QStringLiteral("REPOSITÓRIO ARQUIVO..."),
         QStringLiteral("importa certificados de arquivos para um repositório"),
         QStringLiteral("Aceita certificados DER ou PEM, pacotes PKCS #7, arquivos PFX (a senha é pedida só para eles;\n"
                        "a chave fica exportável) e repositórios serializados. Para \"Root\" a confiança é perguntada\n"
                        "no terminal, a menos que --yes a dê; com --no-input o comando falha sem alterar nada.\n") +
             kStoreOperand,
         PasswordOptions(), {kPasswordHelp}, 2, -1, &Import},
        {QStringLiteral("export"), QStringLiteral("REPOSITÓRIO CERTIFICADO ARQUIVO"),
         QStringLiteral("exporta um certificado (PFX com a chave, de My)"),
         QStringLiteral("De My grava um PFX com a chave privada e a cadeia, protegido por senha (digitada duas vezes);\n"
                        "dos outros repositórios, o certificado em DER. O arquivo tem exatamente o nome dado.\n") +
             kStoreOperand,
         PasswordOptions() + QList<OptionSpec>{Flag("--certificate-only"), Flag("--force")},
         {kPasswordHelp, QStringLiteral("  --certificate-only  de My, grava só o certificado (DER), sem a chave"),
          QStringLiteral("  --force             substitui o arquivo se ele já existir")},
         3, 3, &Export},
        {QStringLiteral("remove"), QStringLiteral("REPOSITÓRIO CERTIFICADO"),
         QStringLiteral("remove um certificado de um repositório"),
         QStringLiteral("A chave privada fica guardada: importar o certificado de novo a traz de volta. De \"Root\"\n"
                        "a remoção é perguntada no terminal, a menos que --yes a dê.\n") + kStoreOperand,
         {}, {}, 2, 2, &Remove},
        {QStringLiteral("export-store"), QStringLiteral("REPOSITÓRIO ARQUIVO"),
         QStringLiteral("exporta um repositório inteiro"),
         QStringLiteral("Grava todos os certificados num pacote PKCS #7 ou num repositório serializado, em binário\n"
                        "ou em Base64 (linhas terminadas em CR LF). O arquivo tem exatamente o nome dado.\n") +
             kStoreOperand,
         {Value("--format"), Flag("--base64"), Flag("--force")},
         {QStringLiteral("  --format FORMATO    pkcs7 (padrão) ou serialized"),
          QStringLiteral("  --base64            em texto Base64 em vez de binário"),
          QStringLiteral("  --force             substitui o arquivo se ele já existir")},
         2, 2, &ExportStore},
        {QStringLiteral("sign"), QStringLiteral("--cert CERTIFICADO ARQUIVO..."),
         QStringLiteral("assina documentos com um certificado de My"),
         QStringLiteral("Cada documento ganha uma mensagem assinada CMS (DER), destacada por padrão, gravada como\n"
                        "DOCUMENTO.p7s. O certificado precisa de chave privada e dos usos assinatura digital e\n"
                        "não-repúdio."),
         QList<OptionSpec>{Value("--cert"), Flag("--attached")} + OutOptions(),
         {QStringLiteral("  --cert CERTIFICADO  a posição ou a impressão digital do certificado em My"),
          QStringLiteral("  --attached          o documento vai dentro da assinatura"), kOutHelp},
         1, -1, &Sign},
        {QStringLiteral("cosign"), QStringLiteral("--cert CERTIFICADO MENSAGEM..."),
         QStringLiteral("acrescenta uma assinatura a mensagens assinadas"),
         QStringLiteral("Confere todas as assinaturas e regrava a mensagem no lugar com mais uma. Uma assinatura\n"
                        "destacada cobre o documento com o nome dela sem .p7s, ou o que --document dá."),
         {Value("--cert"), Value("--document")},
         {QStringLiteral("  --cert CERTIFICADO  a posição ou a impressão digital do certificado em My"),
          QStringLiteral("  --document ARQUIVO  o documento de uma assinatura destacada")},
         1, -1, &CoSign},
        {QStringLiteral("verify"), QStringLiteral("MENSAGEM..."),
         QStringLiteral("verifica mensagens assinadas e a cadeia de cada signatário"),
         QStringLiteral("Confere cada assinatura e mostra a cadeia de cada signatário com o estado de cada posição.\n"
                        "Uma assinatura destacada cobre o documento com o nome dela sem .p7s, ou o que --document dá.\n"
                        "Sai com 1 quando uma assinatura não confere ou uma cadeia não é confiável."),
         {Value("--document"), Value("--jobs")},
         {QStringLiteral("  --document ARQUIVO  o documento de uma assinatura destacada"), kJobsHelp}, 1, -1, &Verify},
        {QStringLiteral("sign-code"), QStringLiteral("--cert CERTIFICADO ARQUIVO..."),
         QStringLiteral("assina código (exe, dll, ocx, cab, cat, vbs) no próprio arquivo"),
         QStringLiteral("A assinatura Authenticode é gravada dentro do arquivo, com a descrição \"Aplicativo Win32\" e\n"
                        "o endereço http://HOST/descricao.pdf (HOST: assinaturaDeCodigo/host em chancela.conf)."),
         {Value("--cert")},
         {QStringLiteral("  --cert CERTIFICADO  a posição ou a impressão digital do certificado em My")}, 1, -1,
         &SignCode},
        {QStringLiteral("verify-code"), QStringLiteral("ARQUIVO..."),
         QStringLiteral("verifica assinaturas de código"),
         QStringLiteral("Mostra o signatário de cada arquivo; sai com 1 quando uma assinatura não confere."),
         {Value("--jobs")}, {kJobsHelp}, 1, -1, &VerifyCode},
        {QStringLiteral("hash"), QStringLiteral("[--algorithm NOME] ARQUIVO..."),
         QStringLiteral("calcula o resumo de arquivos"),
         QStringLiteral("Uma linha por arquivo, como sha256sum: o resumo em hexadecimal, dois espaços e o nome."),
         {Value("--algorithm"), Value("--jobs")},
         {QStringLiteral("  --algorithm NOME    sha256 (padrão), sha1, sha384, sha512, md5, md4 ou md2"), kJobsHelp},
         1, -1, &Hash},
        {QStringLiteral("encrypt"), QStringLiteral("ARQUIVO..."),
         QStringLiteral("criptografa arquivos com uma senha"),
         QStringLiteral("Grava ARQUIVO.cripto: uma mensagem CMS protegida por senha (PBKDF2), em Base64. A mesma\n"
                        "senha, digitada duas vezes, serve para todos os arquivos da chamada."),
         CipherOptions() + PasswordOptions() + OutOptions(), {kCipherHelp, kPasswordHelp, kOutHelp}, 1, -1,
         &Encrypt},
        {QStringLiteral("decrypt"), QStringLiteral("ARQUIVO.cripto..."),
         QStringLiteral("descriptografa arquivos criptografados com senha"),
         QStringLiteral("Grava o arquivo original, com o nome sem .cripto (ou o de --out). Com a senha errada nada é\n"
                        "gravado."),
         PasswordOptions() + OutOptions(), {kPasswordHelp, kOutHelp}, 1, -1, &Decrypt},
        {QStringLiteral("envelope"), QStringLiteral("--cert CERTIFICADO ARQUIVO..."),
         QStringLiteral("cria envelopes para um certificado de AddressBook"),
         QStringLiteral("Grava ARQUIVO.p7m: um envelope CMS em Base64 que só a chave privada do destinatário abre."),
         QList<OptionSpec>{Value("--cert")} + CipherOptions() + OutOptions(),
         {QStringLiteral("  --cert CERTIFICADO  a posição ou a impressão digital do destinatário em AddressBook"),
          kCipherHelp, kOutHelp},
         1, -1, &Envelope},
        {QStringLiteral("open-envelope"), QStringLiteral("ARQUIVO.p7m..."),
         QStringLiteral("abre envelopes com uma chave de My"),
         QStringLiteral("Grava o conteúdo com o nome sem .p7m (ou o de --out). A chave é procurada em My."),
         OutOptions(), {kOutHelp}, 1, -1, &OpenEnvelope},
    };
    return commands;
}

const CommandSpec* FindCommand(const QString& name) {
    for (const CommandSpec& command : Commands()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

QString GeneralHelp() {
    QString text = QStringLiteral(
        "Uso: chancela-cli COMANDO [OPÇÕES] ARGUMENTOS\n\n"
        "Os certificados, assinaturas e envelopes do programa Chancela, sem a janela: os mesmos repositórios,\n"
        "chaves e configurações.\n\nComandos:\n");
    for (const CommandSpec& command : Commands()) {
        text += QStringLiteral("  %1%2\n").arg(command.name.leftJustified(15), command.summary);
    }
    text += QStringLiteral(
        "\nOpções de todos os comandos:\n"
        "  --json              resultados em JSON na saída padrão\n"
        "  --yes               responde sim às perguntas (confiar numa raiz)\n"
        "  --no-input          não pergunta nada: falha quando uma pergunta seria feita\n"
        "  --verbose           mostra também o motivo técnico das falhas\n"
        "  --help              a ajuda do comando\n\n"
        "Códigos de saída: 0 sucesso, 1 verificação falhou (assinatura ou cadeia), 2 uso errado,\n"
        "3 falha de entrada ou saída (arquivo, repositório, senha).\n"
        "Veja chancela-cli COMANDO --help e man chancela-cli.\n");
    return text;
}

QString HelpOf(const CommandSpec& command) {
    QString text = QStringLiteral("Uso: chancela-cli %1 %2\n\n%3\n").arg(command.name, command.synopsis, command.description);
    if (!command.optionHelp.isEmpty()) {
        text += QStringLiteral("\nOpções:\n") + command.optionHelp.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    text += QStringLiteral("\nE as de todos os comandos: --json, --yes, --no-input, --verbose, --help.\n");
    return text;
}

}  // namespace cli
