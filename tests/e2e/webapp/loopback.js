// A call with itself: the stream's tracks sent from one peer connection to
// another in the same page, the far end shown in the video element `far`.
async function callThroughLoopback(stream, far) {
  var a = new RTCPeerConnection(), b = new RTCPeerConnection();
  a.onicecandidate = function(e) { if (e.candidate) b.addIceCandidate(e.candidate); };
  b.onicecandidate = function(e) { if (e.candidate) a.addIceCandidate(e.candidate); };
  b.ontrack = function(e) { far.srcObject = e.streams[0]; };
  stream.getTracks().forEach(function(track) { a.addTrack(track, stream); });
  var offer = await a.createOffer();
  await a.setLocalDescription(offer);
  await b.setRemoteDescription(offer);
  var answer = await b.createAnswer();
  await b.setLocalDescription(answer);
  await a.setRemoteDescription(answer);
  return a;
}
