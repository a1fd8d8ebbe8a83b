#pragma once
#include <QIODevice>

#include <streambuf>

namespace kolmaro {

// A std::streambuf onto a Qt device, so that writers to a std::ostream can write into a
// QSaveFile. A write the device does not take whole fails the stream.
class DeviceStreamBuf final : public std::streambuf {
public:
    explicit DeviceStreamBuf(QIODevice& device) : device_(device) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return device_.write(s, n) == n ? n : 0;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return device_.write(&ch, 1) == 1 ? c : traits_type::eof();
    }

private:
    QIODevice& device_;
};

} // namespace kolmaro
