#include "cms/ByteArrayBio.h"

#include "CertServiceError.h"

#include <climits>

namespace certservice::cms {

namespace {

int Write(BIO* bio, const char* data, int length) {
    auto* target = static_cast<QByteArray*>(BIO_get_data(bio));
    if (length <= 0) {
        return 0;
    }
    target->append(data, length);
    return length;
}

long Control(BIO*, int command, long, void*) {
    // CMS flushes its output when done; nothing is buffered here.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int Create(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* Method() {
    // One method for the process, made on first use.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "QByteArray");
        if (made != nullptr) {
            BIO_meth_set_write(made, Write);
            BIO_meth_set_ctrl(made, Control);
            BIO_meth_set_create(made, Create);
        }
        return made;
    }();
    return method;
}

}  // namespace

BioPtr AppendingBio(QByteArray* target) {
    const BIO_METHOD* method = Method();
    BioPtr bio(method != nullptr ? BIO_new(method) : nullptr);
    if (!bio) {
        ThrowOpenSslError(QStringLiteral("Não foi possível preparar a saída da decifração."));
    }
    BIO_set_data(bio.get(), target);
    return bio;
}

}  // namespace certservice::cms
