/*
 * Maps a read status code to its message by a linear search of a fixed table covering link,
 * reader, control and photo-decoder codes. It falls back to a default message when nothing
 * matches, and caps the result at 31 characters.
 */
#include "cardreader/record/StatusText.h"

namespace cardreader {

std::u16string GetStatusText(int code)
{
    struct Entry {
        int code;
        const char16_t* text;
    };
    static const Entry table[] = {
        {0, u"调用sdtapi.dll错误"},
        {1, u"端口打开失败"},
        {2, u"PC接收数据超时"},
        {3, u"PC判断校验和错"},
        {5, u"SAM串口不可用"},
        {16, u"SAM判断校验和错"},
        {17, u"SAM接收超时"},
        {33, u"接收业务终端的命令错误"},
        {35, u"越权操作"},
        {36, u"无法识别的错误"},
        {49, u"卡认证机具失败"},
        {50, u"机具认证卡失败"},
        {51, u"信息验证错误"},
        {52, u"尚未找卡，不能进行对卡的操作"},
        {64, u"无法识别的卡类型"},
        {65, u"读卡操作失败"},
        {71, u"取随机数失败"},
        {96, u"自检失败，不能接收命令"},
        {102, u"SAM没经过授权,无法使用"},
        {128, u"寻卡失败"},
        {129, u"选卡失败"},
        {144, u"操作成功"},
        {145, u"卡中此项无内容"},
        {159, u"寻卡成功"},
        {241, u"应答长度错误"},
        {243, u"读写文件失败"},
        {245, u"内存不足"},
        {247, u"编码JPG失败"},
        {-1, u"相片解码错误"},
        {-2, u"wlt文件后缀错误"},
        {-3, u"wlt文件打开错误"},
        {-4, u"wlt文件格式错误"},
        {-6, u"设备连接错误"},
    };
    std::u16string text = u"未知错误";
    // The codes in the table are all distinct, so the first match is the only one; with no match
    // the default set above is kept.
    for (const Entry& entry : table) {
        if (entry.code == code) {
            text = entry.text;
            break;
        }
    }
    // The message buffer holds 31 characters and a terminator.
    if (text.size() > 31)
        text.resize(31);
    return text;
}

} // namespace cardreader
