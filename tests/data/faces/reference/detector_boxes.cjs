// Writes detector_boxes.json: the face boxes that the model package's own
// runtime finds on the five fixture photos, with both detectors at their
// defaults (SSD MobileNet v1: input 512, minimum confidence 0.5; tiny face
// detector: input 416, score threshold 0.5), on the CPU backend.
//
// Run once from the project folder, with the runtime in a scratch folder:
//   mkdir /tmp/tfjs && (cd /tmp/tfjs && npm install --no-save --ignore-scripts \
//       @tensorflow/tfjs@4.22.0 @tensorflow/tfjs-backend-wasm@4.22.0)
//   NODE_PATH=/tmp/tfjs/node_modules node tests/data/faces/reference/detector_boxes.cjs
// The photos are decoded by djpeg (libjpeg-turbo-progs), the same library
// that decodes them for the component.
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const here = __dirname;
const faces = path.join(here, '..');
const project = path.join(here, '..', '..', '..', '..');
const faceapi = require(path.join(project, 'node_modules/@vladmandic/face-api/dist/face-api.node-wasm.js'));
const { tf } = faceapi;

function readPhoto(file) {
  const ppm = execFileSync('djpeg', ['-pnm', file]);
  const header = ppm.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/);
  if (!header || header[3] !== '255') throw new Error(`${file}: not an 8-bit colour picture`);
  const [width, height] = [Number(header[1]), Number(header[2])];
  const pixels = ppm.subarray(header[0].length, header[0].length + width * height * 3);
  return tf.tensor3d(new Uint8Array(pixels), [height, width, 3], 'int32');
}

const box = (d) => ({ score: +d.score.toFixed(5), box: [d.box.x, d.box.y, d.box.width, d.box.height].map((v) => +v.toFixed(3)) });

(async () => {
  await tf.setBackend('cpu');
  await tf.ready();
  const model = path.join(project, 'node_modules/@vladmandic/face-api/model');
  await faceapi.nets.ssdMobilenetv1.loadFromDisk(model);
  await faceapi.nets.tinyFaceDetector.loadFromDisk(model);
  const result = { ssd: {}, tiny: {} };
  for (const name of ['obama', 'obama2', 'obama3', 'biden', 'biden2']) {
    const photo = readPhoto(path.join(faces, `${name}.jpg`));
    result.ssd[name] = (await faceapi.nets.ssdMobilenetv1.locateFaces(photo, new faceapi.SsdMobilenetv1Options())).map(box);
    result.tiny[name] = (await faceapi.nets.tinyFaceDetector.locateFaces(photo, new faceapi.TinyFaceDetectorOptions())).map(box);
    photo.dispose();
  }
  fs.writeFileSync(path.join(here, 'detector_boxes.json'), `${JSON.stringify(result, null, 1)}\n`);
})();
