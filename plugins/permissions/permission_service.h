#pragma once
// The run-time permission service for camera and microphone. The host
// registers no implementation on the desktop: media access is granted by the
// embedded page's own permission requests.

#include <QCoro/QCoroTask>

namespace plugins {

class PermissionService {
 public:
  static constexpr char kKey[] = "permission_service";
  static constexpr char kName[] = "run-time permission service";
  enum class Permission { Camera, Microphone };
  enum class Status { Denied, Granted, Restricted, PermanentlyDenied };
  virtual ~PermissionService() = default;
  virtual QCoro::Task<Status> request(Permission permission) = 0;
};

}  // namespace plugins
