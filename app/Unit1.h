#pragma once

// The main window. It holds its components and nothing else: every command
// reads what it needs from them when it runs. The command handlers and the
// helpers they share are methods of this class, defined in the folder of
// their subsystem (stores/, signatures/, crypto/). They hold the dialogs and
// questions and hand the answers to one use case of the command layer
// (commands/SignDocument.h and its kin) through WindowInteraction; the
// command-line tool runs the same use cases without a window.

#include "CertService.h"
#include "SelectedCertificate.h"
#include "WholeFileWriter.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class Dialogs;
class OpenFileDialog;
class SaveFileDialog;
class TfrmInfoCert;

class QAction;
class QActionGroup;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // ------------------------------------------------------ components ---
    QFrame* Panel1;
    QLabel* Label1;
    QComboBox* cmbStores;
    QFrame* Panel2;
    QTabWidget* PageControl;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QWidget* TabSheet4;
    QListWidget* lstPessoal;
    QListWidget* lstOutras;
    QListWidget* lstIntermediarias;
    QListWidget* lstRaiz;
    QFrame* Panel3;
    QPushButton* btnImportar;
    QPushButton* btnExportar;
    QPushButton* btnRemover;
    QPushButton* btnFechar;

    QMenuBar* MainMenu;
    QMenu* fdfdf1;
    QAction* mniSair;
    QMenu* UtilitiesMenu;
    QAction* ExportarRepositrioDeCertificados;
    QAction* N1;
    QAction* VerificarsAssinaturaDeDocumento;
    QAction* VerificarsAssinaturaDeCodigo;
    QAction* N2;
    QMenu* CalcularHashDeUmDoc;
    QAction* Calcular;
    QAction* N3;
    QAction* SHA1;
    QAction* SHA256;
    QAction* SHA384;
    QAction* SHA512;
    QAction* MD5;
    QAction* MD4;
    QAction* MD2;
    QMenu* CriptografiaAlgoritmo;
    QAction* RC2;
    QAction* RC4;
    QAction* DES;
    QAction* TripleDES;
    QAction* AES;
    QMenu* CriptografiaTamanhoDaChave;
    QAction* Maximo;
    QAction* Tam40;
    QAction* Tam56;
    QAction* Tam128;
    QAction* Tam192;
    QAction* Tam256;
    // Timestamps of signatures: off or on, and the servers' list.
    QMenu* TimestampMenu;
    QAction* NoTimestamp;
    QAction* WithTimestamp;
    QAction* N4;
    QAction* EditTimestampServers;
    QAction* AbrirEnvelope;
    QAction* CriptografarArquivo;
    QAction* DescriptografarArquivo;
    // The radio groups of the three submenus: exactly one item checked.
    QActionGroup* grpHash;
    QActionGroup* grpCipher;
    QActionGroup* grpKeyLength;
    QActionGroup* grpTimestamp;

    QMenu* popAssinatura;
    QAction* AssinarDocumento;
    QAction* CoAssinarDocumento;
    QAction* AssinarCodigo;
    QMenu* PopEnvelope;
    QAction* CriarEnvelope;

    OpenFileDialog* odlgCertificados;
    SaveFileDialog* SaveDialog;

    // The details window, hidden until the details command shows it.
    TfrmInfoCert* frmInfoCert;

    // -------------------------------------------------------- handlers ---
    // Application shell
    void btnFecharClick();

    // Store lists (stores/StoreLists.cpp)
    void cmbStoresChange();

    // Certificate details
    void lstPessoalDblClick(QListWidget* Sender);

    // Import, export and removal; store export
    void btnImportarClick();
    void btnExportarClick();
    void btnRemoverClick();
    void ExportarRepositrioDeCertificadosClick();

    // Signatures
    void AssinarDocumentoClick();
    void CoAssinarDocumentoClick();
    void VerificarsAssinaturaDeDocumentoClick();
    void AssinarCodigoClick();
    void VerificarsAssinaturaDeCodigoClick();
    // The "Carimbo do tempo" submenu (signatures/TimestampChoice.cpp): the
    // choice and the list, kept in chancela.conf.
    void TimestampChoiceClick();
    void EditTimestampServersClick();
    // The submenu's marks from chancela.conf, as it opens.
    void LoadTimestampChoice();

    // Hashing and encryption
    void CalcularClick();
    void CriptografarArquivoClick();
    void DescriptografarArquivoClick();
    void CriarEnvelopeClick();
    void AbrirEnvelopeClick();

    // --------------------------------------------------------- helpers ---
    // Store lists (stores/StoreLists.cpp)
    void PreencherLista(QListWidget& items,
                        const std::shared_ptr<certservice::ICertificates>& certificates);
    commands::SelectedCertificate CertificadoSelecionado(const QString& storeName, int mode, int position);

    // Certificate details (stores/CertificateDetails.cpp); the report itself
    // is the command layer's (CertificateReport.h).
    void ExibirDetalhes(const std::shared_ptr<certservice::ICertificate2>& certificate);

    // A file the program was started with (app/OpenedFile.cpp): a signed
    // message verified as the verification command does, a PFX or PKCS #7
    // file imported into the store the user picks, an envelope opened and an
    // encrypted file decrypted as "Abrir envelope" and "Descriptografar
    // arquivo" do once their input is chosen (crypto/).
    void VerifySignedFile(const QString& fileName);
    void ImportFile(const QString& fileName);
    void OpenEnvelopeFile(const QString& fileName);
    void DecryptEncryptedFile(const QString& fileName);

private:
    // The verification of a chosen message (signatures/DocumentVerification.cpp),
    // shared by the menu command and a message opened from the file manager.
    enum class VerificationResult { NotVerified, WithProblems, NoProblems };
    // The name is taken by value: the open dialog's FileName changes meanwhile.
    // carimbos gets the lines about the signatures' timestamps, empty when
    // none has one.
    VerificationResult VerifyChosenMessage(QString messageName, bool attached, QString& timestamps);



    // File content helpers (app/FileContentHelpers.cpp). The readers show
    // the failure in an error box, naming the file and the system's reason,
    // and return false; the writers replace the file whole or leave it as it
    // was, and their failures reach the application-wide handler.
    bool LerArquivoComoTexto(const QString& fileName, certservice::ContentString& text);
    bool LerArquivoComoBytes(const QString& fileName, certservice::TDinByteArray& Bytes);
    void SalvarBytes(const QString& fileName, const certservice::TDinByteArray& Bytes);
    void GravarTexto(const QString& fileName, const QString& text);
    // The text's bytes as they are: no widening or narrowing pass over a
    // large file. Content recovered from an encrypted message is written
    // for the user alone (FileAccess::OwnerOnly).
    void GravarTexto(const QString& fileName, const certservice::ContentString& text,
                     certservice::FileAccess access = certservice::FileAccess::Usual);
    friend class FileContentHelpersTest;

    // Signer preparation and the chain status text (signatures/); the
    // tests and the work are the command layer's (SignerPreparation.h,
    // ChainStatusText.h).
    bool PodeAssinar(const std::shared_ptr<certservice::ICertificate2>& certificate);
    // The signature carries the name of the document the command signs,
    // passed in by it rather than read from the open dialog's last choice.
    std::shared_ptr<certservice::ISigner2> PrepararSignatario(
        const std::shared_ptr<certservice::ICertificate2>& certificate, const QString& documentName);
    QString TextoDoStatus(int status);
    friend class SignatureFlowsTest;
    // The first steps of the encryption and envelope commands (crypto/):
    // the input file, then the output file; their use cases read the one
    // and write the other. nullopt when a dialog was cancelled.
    struct CommandFiles {
        QString input;
        QString output;
    };
    std::optional<CommandFiles> ChooseInputAndOutput();
    // The output alone, for an input already chosen.
    std::optional<QString> ChooseOutput();

    // Algorithm choices (crypto/AlgorithmMenus.cpp): the service value of
    // the checked item of each radio group, read when a command runs.
    int AlgoritmoDeHash();
    int AlgoritmoDeCifra();
    int TamanhoDaChave();
    friend class CryptoFlowsTest;

    void CreatePanels();
    void CreateMenus();
    void CreatePopupMenus();
    void ConnectHandlers();
    void CenterOnScreen();
    // Connects a signal to a handler through the application-wide error
    // handler.
    template <class Sender, class Signal>
    void ConnectHandler(Sender* sender, Signal signal, void (TForm1::*handler)());

    Dialogs& dialogs_;
};
