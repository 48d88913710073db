#pragma once

namespace testsupport {

// The card a reader-sim script reads out in the card-reader tests: every
// text field, with Chinese in the name, address and authority.
inline constexpr const char* kSampleCard = "card name 张三\n"
                                           "card sex 2\n"
                                           "card nation 01\n"
                                           "card born 19800507\n"
                                           "card address 北京市 东城区景山前街 4 号\n"
                                           "card id 11010119800507002X\n"
                                           "card authority 北京市公安局东城分局\n"
                                           "card from 20050102\n"
                                           "card to 长期\n";

} // namespace testsupport
