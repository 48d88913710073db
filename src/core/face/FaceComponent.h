#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace platform {
class ComponentObject;
}

namespace core::face {

// How a FaceCompare call ended.
struct FaceScore {
    enum class End {
        Scored,
        OnsiteUnreadable, // the component could not read the on-site photo
        Failed,
    };
    End end = End::Failed;
    int similarity = 0; // what the component wrote; 0 when it wrote nothing
    QString failure;    // the description to show when the call did not score
};

// One object of the face-comparison component ("ZorvexFace.FaceCheck") of a
// program folder, created through the component layer and called late-bound:
// FaceCompare(on-site photo, registration photo, face-detection file,
// similarity), every argument by reference. An object serves one thread at a
// time; a caller that compares on several threads makes one per thread.
class FaceComponent {
public:
    // What is done with the method's own result: the photographing desk
    // counts a result that is not a number as a failure of the call; the
    // automatic comparison does not look at it.
    enum class Result { MustBeNumber, Ignored };

    explicit FaceComponent(Result result = Result::Ignored);
    ~FaceComponent();
    FaceComponent(FaceComponent&&) noexcept;
    FaceComponent& operator=(FaceComponent&&) noexcept;

    // Creates the object from the registry file of a program folder; false
    // with *error when the component layer or the component refuses.
    bool create(const QString& registryFile, QString* error);
    bool created() const { return m_object != nullptr; }

    FaceScore compare(const QString& onsite, const QString& registration, const QString& cascade);

    // Creates an object, compares once and releases it.
    static FaceScore compareOnce(const QString& registryFile, const QString& onsite, const QString& registration,
                                 const QString& cascade, Result result);

private:
    Result m_result;
    std::unique_ptr<platform::ComponentObject> m_object;
};

} // namespace core::face
