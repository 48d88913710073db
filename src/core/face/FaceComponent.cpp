/*
 * Wraps one late-bound object of the face-comparison component. create builds the object through
 * the component layer from a registry file. compare turns the three paths into local file names,
 * passes them and an int by reference to the comparison member, and reads back the similarity the
 * component wrote. Every failure, whether from the layer or raised by the component, ends as a
 * FaceScore carrying a text from describe. compareOnce runs create and then compare on a throwaway
 * object.
 */
#include "core/face/FaceComponent.h"

#include "core/face/FaceCheckContract.h"
#include "platform/component/ComponentError.h"
#include "platform/component/ComponentObject.h"

#include <QFile>

namespace core::face {

namespace {

// The text of a failure of the component layer or the component: the
// component's own descriptions are shown as they are; the layer's failures
// are told in Chinese with the layer's detail.
QString describe(const std::exception& failure)
{
    const QString detail = QString::fromUtf8(failure.what());
    // Exceptions from outside the component layer show their own text.
    const auto* error = dynamic_cast<const platform::ComponentError*>(&failure);
    if (!error)
        return detail.isEmpty() ? QStringLiteral("未知错误") : detail;
    switch (error->code()) {
    // Layer failures are wrapped in a message per group, with the layer's detail at %1.
    case platform::ErrorCode::ClassNotRegistered:
        return QStringLiteral("人脸比对组件未注册（%1）").arg(detail);
    case platform::ErrorCode::CannotLoadLibrary:
        return QStringLiteral("无法加载人脸比对组件（%1）").arg(detail);
    case platform::ErrorCode::UnknownMember:
    case platform::ErrorCode::NotInvokable:
    case platform::ErrorCode::WrongArgumentCount:
    case platform::ErrorCode::TypeMismatch:
    case platform::ErrorCode::Overflow:
        return QStringLiteral("人脸比对组件调用失败（%1）").arg(detail);
    // Other codes, including errors the component raises itself, show the detail as it is.
    default:
        break;
    }
    return detail.isEmpty() ? QStringLiteral("未知错误") : detail;
}

} // namespace

FaceComponent::FaceComponent(Result result)
    : m_result(result)
{
}

FaceComponent::~FaceComponent() = default;
// Defined here, where ComponentObject is complete, because the unique_ptr cannot destroy an
// incomplete type in the header.
FaceComponent::FaceComponent(FaceComponent&&) noexcept = default;
FaceComponent& FaceComponent::operator=(FaceComponent&&) noexcept = default;

bool FaceComponent::create(const QString& registryFile, QString* error)
{
    try {
        // Assigned only when creation returns; a throw leaves m_object as it was.
        m_object = std::make_unique<platform::ComponentObject>(
            platform::ComponentObject::create(QFile::encodeName(registryFile).toStdString(), kFaceCheckProgId));
        return true;
    } catch (const std::exception& failure) {
        *error = describe(failure);
    }
    return false;
}

FaceScore FaceComponent::compare(const QString& onsite, const QString& registration, const QString& cascade)
{
    FaceScore score;
    if (!m_object) {
        score.failure = QStringLiteral("人脸比对组件未创建");
        return score;
    }
    // Held in named locals because every argument goes by reference and must outlive the call;
    // encodeName gives the file system's spelling of each path.
    std::string onsiteArg = QFile::encodeName(onsite).toStdString();
    std::string registrationArg = QFile::encodeName(registration).toStdString();
    std::string cascadeArg = QFile::encodeName(cascade).toStdString();
    // Starts at 0, so a call that writes nothing reports 0.
    std::int32_t similarity = 0;
    try {
        const platform::Variant result =
            m_object->call(kFaceCompareMember,
                           {platform::Argument::ref(onsiteArg), platform::Argument::ref(registrationArg),
                            platform::Argument::ref(cascadeArg), platform::Argument::ref(similarity)});
        // Only with MustBeNumber does a result that is not a number fail the call; with Ignored
        // any result counts as scored.
        if (m_result == Result::MustBeNumber)
            result.toInt(); // throws when the result is not a number
        score.end = FaceScore::End::Scored;
        score.similarity = similarity;
    } catch (const std::exception& failure) {
        const auto* error = dynamic_cast<const platform::ComponentError*>(&failure);
        // Only a raised error numbered kOnsitePhotoUnreadable is told apart; every other failure
        // leaves end as Failed.
        if (error && error->code() == platform::ErrorCode::Raised && error->number() == kOnsitePhotoUnreadable)
            score.end = FaceScore::End::OnsiteUnreadable;
        score.failure = describe(failure);
    }
    return score;
}

FaceScore FaceComponent::compareOnce(const QString& registryFile, const QString& onsite, const QString& registration,
                                     const QString& cascade, Result result)
{
    FaceComponent component(result);
    FaceScore score;
    // A failed create leaves end as Failed, with create's text in failure.
    if (!component.create(registryFile, &score.failure))
        return score;
    // The object is released when component leaves scope after this call.
    return component.compare(onsite, registration, cascade);
}

} // namespace core::face
