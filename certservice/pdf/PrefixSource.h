#pragma once

// What qpdf reads a document through: the first size bytes of another
// source, as though the file ended there. A signature's revision is the
// file up to where its byte range ends; reading that prefix as a document
// shows the objects as they were when it was signed.

#include <qpdf/InputSource.hh>

#include <memory>

namespace certservice::pdf {

class PrefixSource final : public InputSource {
public:
    PrefixSource(std::shared_ptr<InputSource> inner, qpdf_offset_t size) : inner_(std::move(inner)), size_(size) {}

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override { return inner_->getName(); }
    qpdf_offset_t tell() override { return inner_->tell(); }
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override { inner_->rewind(); }
    size_t read(char* into, size_t length) override;
    void unreadCh(char ch) override { inner_->unreadCh(ch); }

private:
    std::shared_ptr<InputSource> inner_;
    qpdf_offset_t size_;
};

}  // namespace certservice::pdf
