self.onmessage = (e) => self.postMessage(e.data * 2);
export default 2;
