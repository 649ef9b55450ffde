#pragma once

// One function per command: it gets the parsed arguments, writes its
// results through Output and returns the exit code. Failures of the tool
// (UsageError, InputFailure, ...) and of the service (CertServiceError)
// that end the whole command are thrown; failures of one file in a batch
// are reported by RunOverFiles and the batch goes on.

namespace cli {

struct Arguments;
class Output;

// Stores.
int List(const Arguments& arguments, Output& output);
int Expiring(const Arguments& arguments, Output& output);
int Show(const Arguments& arguments, Output& output);
int Import(const Arguments& arguments, Output& output);
int Export(const Arguments& arguments, Output& output);
int Remove(const Arguments& arguments, Output& output);
int ExportStore(const Arguments& arguments, Output& output);

// Document signatures.
int Sign(const Arguments& arguments, Output& output);
int CoSign(const Arguments& arguments, Output& output);
int Verify(const Arguments& arguments, Output& output);

// PDF signatures.
int SignPdf(const Arguments& arguments, Output& output);
int VerifyPdf(const Arguments& arguments, Output& output);

// Code signatures.
int SignCode(const Arguments& arguments, Output& output);
int VerifyCode(const Arguments& arguments, Output& output);

// Hashing and encryption.
int Hash(const Arguments& arguments, Output& output);
int Encrypt(const Arguments& arguments, Output& output);
int Decrypt(const Arguments& arguments, Output& output);
int Envelope(const Arguments& arguments, Output& output);
int OpenEnvelope(const Arguments& arguments, Output& output);

// Tokens and smart cards.
int Tokens(const Arguments& arguments, Output& output);

}  // namespace cli
