#pragma once

class QWidget;

namespace core {
struct AppContext;
}

namespace importer {

// The import form's upload button: asks for the server address (pre-filled
// with the setting), tests the server, runs the upload with the progress
// window and shows the closing box.
void runRegistrationUpload(core::AppContext& context, QWidget* window);

} // namespace importer
